# The FATAL_ message pairs of app.h, one line each: NAME, German text, English text,
# separated by tabs, the texts decoded from their C form (\uXXXX, \", \\) into UTF-8.
function utf8(cp) {
    if (cp < 128) return sprintf("%c", cp)
    if (cp < 2048) return sprintf("%c%c", 192 + int(cp / 64), 128 + cp % 64)
    return sprintf("%c%c%c", 224 + int(cp / 4096), 128 + int(cp / 64) % 64, 128 + cp % 64)
}
function hexvalue(text,    i, v) {
    v = 0
    for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
    return v
}
function decode(literal,    out, i, c, n) {
    out = ""
    for (i = 1; i <= length(literal); i++) {
        c = substr(literal, i, 1)
        if (c != "\\") { out = out c; continue }
        n = substr(literal, i + 1, 1)
        if (n == "u") { out = out utf8(hexvalue(substr(literal, i + 2, 4))); i += 5 }
        else { out = out n; i++ }
    }
    return out
}
/^#define FATAL_[A-Z_]+ *\\$/ { name = $2; texts = 0; next }
name != "" && /^ *L"/ {
    line = $0
    sub(/^ *L"/, "", line)
    sub(/", *\\$/, "", line)
    sub(/"$/, "", line)
    text[++texts] = decode(line)
    if (texts == 2) { print name "\t" text[1] "\t" text[2]; name = "" }
}
