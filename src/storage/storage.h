// Local storage: path composition, whole-file read, replacing write, save slots, base64.
#pragma once
#include <windows.h>
#include <oleauto.h>

// The program folder, no trailing backslash (set at start).
extern WCHAR g_programDir[MAX_PATH];

// Largest file ReadWholeFile accepts: 200 MiB minus one byte.
#define MAX_READ_SIZE 209715199u
// Longest save name, in UTF-16 code units.
#define MAX_SAVE_NAME 60
// Buffer of a save file's name: the longest name with ".json" fits with room to spare.
#define SAVE_FILE_NAME_SIZE 80

// Writes first, middle and second one after another into out (capacity units, always
// terminated at element capacity - 1). Nonzero when the whole text fit.
BOOL ComposeBounded(WCHAR* out, size_t capacity, const WCHAR* first, const WCHAR* middle, const WCHAR* second);

// Composes first + "\" + second into out (MAX_PATH units, always terminated at
// element MAX_PATH - 1). Returns nonzero when the whole composition fit; on zero out
// holds the cut text, which names another file and must not be used to touch one.
BOOL JoinPath(WCHAR* out, const WCHAR* first, const WCHAR* second);

// Composes g_programDir + "\" + subfolder into out (MAX_PATH units), as JoinPath does;
// subfolder may have several parts ("Game\dos"). With create, each folder along it is
// created where missing (a failure there is left for the use of the path to meet).
// Zero when the composition does not fit: then nothing is created.
BOOL ProgramSubfolder(WCHAR* out, const WCHAR* subfolder, BOOL create);

// Other programs hold the player's files for a moment all the time (a virus scanner after
// each write, the search indexer, backup and cloud sync), and Windows refuses an open, a
// replace or a delete meanwhile with access denied, a sharing or a lock violation. Storage
// tries such an operation again up to TRANSIENT_RETRIES times, the n-th time after
// n * TRANSIENT_RETRY_STEP_MS, and waits at most TRANSIENT_WAIT_MS in all for one command
// (the page's script, and the window, wait meanwhile). Any other error fails at once.
#define TRANSIENT_RETRIES 10
#define TRANSIENT_RETRY_STEP_MS 25
#define TRANSIENT_WAIT_MS 1500
// Starts the waiting time of one command (a call of the page, the import, the close's write).
void BeginFileCommand(void);
// Called after an operation failed, with the platform's last error still its answer, and
// *retries (0 before the first attempt) counting the retries so far. Nonzero after waiting
// for the next attempt; zero (nothing waited, last error kept) when the error is not one of
// the three, the retries are used up or the command's waiting time is.
BOOL RetryAfterTransientRefusal(int* retries);
// DeleteFileW, retried as above. Nonzero when the file was deleted.
BOOL DeleteFileRetrying(const WCHAR* path);

// Replaces the whole content of path with count bytes at data, through path + ".new".
// Nonzero: path holds exactly those bytes. Zero: path holds its previous content (or
// still does not exist) and no temporary is left behind by this call.
BOOL WriteFileReplacing(const WCHAR* path, const void* data, DWORD count);
// The same replacing write with content made a piece at a time: next gives each piece in
// turn in *data and *count (a count of 0 after the last one), or zero when the content
// cannot be made, which leaves the target as it was.
typedef BOOL NextPiece(void* context, const void** data, DWORD* count);
BOOL WriteFileReplacingInPieces(const WCHAR* path, NextPiece* next, void* context);

// A temporary written beside its target under a name that no file had ("~vv" + 8 hex
// digits + ".tmp"): open for writing, shared with nobody, and marked for deletion on close,
// so that any end of the process before FinishTemporary replaces the target leaves nothing.
typedef struct TemporaryFile {
    HANDLE file;
    WCHAR path[MAX_PATH];
} TemporaryFile;

// Nonzero for a name of exactly that pattern (letters in any case).
BOOL IsTemporaryName(const WCHAR* name);
// Deletes the files of folder whose names are of the temporaries' pattern and that no
// running write holds (a temporary being written cannot be deleted): left by a write that
// ended in the instant between clearing its mark and its replace, or by an older version.
// Nothing while a replace's journal lies there (ReplacePending): its temporaries are needed.
void RemoveLeftoverTemporaries(const WCHAR* folder);

// Removes the leftovers of the folder of target, then creates a new temporary there.
// Nonzero: *temporary is open and marked; the caller ends it with FinishTemporary. Zero
// when none could be created (nothing left behind, *temporary untouched).
BOOL CreateTemporaryBeside(const WCHAR* target, TemporaryFile* temporary);

// Sets (deleteOnClose nonzero) or clears the mark that has the system delete the file of
// handle (open with DELETE access) when its last handle closes, a kill included.
BOOL MarkForDeletion(HANDLE file, BOOL deleteOnClose);
// Moves the file of handle (open with DELETE access) onto target, replacing it, through the
// handle itself. Nonzero when it was moved.
BOOL MoveOntoTarget(HANDLE file, const WCHAR* target);

// Ends a temporary from CreateTemporaryBeside. When complete is nonzero: flushes it, clears
// its mark and moves it onto target through its own handle, replacing target (even while
// other programs hold target open with delete sharing, where the system allows). Nonzero:
// target holds what was written. Zero (or complete zero): target is untouched and the
// temporary gone. Its handle is closed either way.
BOOL FinishTemporary(TemporaryFile* temporary, const WCHAR* target, BOOL complete);

// Several files of one folder replaced together, so that after any end of the process they
// hold all their old or all their new contents once FinishPendingReplace has run there.
// Each target is a plain name directly in the folder; each temporary comes from
// CreateTemporaryBeside beside its target and holds the target's whole new content.
typedef struct Replacement {
    WCHAR target[MAX_PATH];
    TemporaryFile temporary;
} Replacement;
// The journal of a replace under way, in the folder of its files.
#define REPLACE_JOURNAL_NAME L"replace.journal"
// Ends the count temporaries of files (their handles closed either way). When complete is
// nonzero: finishes a replace left pending in the folder, then writes and flushes a journal
// naming each temporary and its target, renames each temporary onto its target and removes
// the journal. Nonzero: every target holds its new content, nothing is left behind. Zero
// before the journal was written (complete zero, a failure, a pending replace that cannot be
// finished): every target as it was and the temporaries gone. Zero after it (a rename
// failed): the journal and the temporaries not yet renamed stay for FinishPendingReplace.
BOOL ReplaceFilesTogether(Replacement* files, int count, BOOL complete);
// Carries out what a journal in folder still names (a replace that a kill or a failed rename
// interrupted) and removes the journal; a journal cut short by a kill, or not of this form,
// began no rename and is removed alone. Nonzero when no replace is pending there now (also
// when folder or the journal does not exist). Zero when a rename failed or the journal could
// not be read: it stays, with its temporaries, for the next time.
BOOL FinishPendingReplace(const WCHAR* folder);
// Nonzero when folder holds a journal (finished or not): its temporaries are not leftovers.
BOOL ReplacePending(const WCHAR* folder);

// Decodes base64 text (as Base64Decode does) and replaces the whole content of path with
// the bytes, written a block at a time into a temporary from CreateTemporaryBeside.
// Nonzero: path holds exactly those bytes. Zero (out of memory, a failed write): path
// holds its previous content (or still does not exist) and no temporary is left.
BOOL WriteDecodedFileReplacing(const WCHAR* path, const WCHAR* base64Text);
// The same for a text of at most length units that can all be read (a BSTR's), up to its
// first zero unit: its end is not looked for apart from the decoding.
BOOL WriteDecodedTextReplacing(const WCHAR* path, const WCHAR* base64Text, size_t length);

// The size of the file at path, for a link (a reparse point) that of the file it leads to.
// entry, when not null, is what a search found for path: its size serves a plain file
// without another look at the disk. Zero when the size is unknown (a link leading nowhere).
BOOL FileSizeFollowingLinks(const WCHAR* path, const WIN32_FIND_DATAW* entry, ULONGLONG* size);

// Reads the file at path in blocks, each encoded straight into its place in the base64
// text, so the file is never held whole beside its text. Zero when the file cannot be read
// as it is when opened: missing, above limit bytes, or changed in size while it is read.
// Nonzero with *text null when there is no memory for the text.
BOOL ReadFileAsBase64(const WCHAR* path, UINT32 limit, BSTR* text);

// Opens path for a streamed copy, shared for reading only (a file someone is still writing
// is not copied half done), and measures it as opened. Zero when it cannot be opened or
// measured (nothing left open).
BOOL OpenCopySource(const WCHAR* path, HANDLE* file, ULONGLONG* size);
// Told how many bytes of one streamed copy are written so far.
typedef void CopyProgress(void* context, ULONGLONG copied);
// Copies the size bytes of source (from OpenCopySource, which this closes) into the open
// temporary and flushes it. Nonzero: the temporary holds exactly size bytes. Zero: the read
// or write failed, or source held more or fewer bytes than size; the temporary is left for
// the caller to end. progress (may be null) is called after each written piece.
BOOL CopyIntoTemporary(HANDLE source, ULONGLONG size, TemporaryFile* temporary, CopyProgress* progress,
                       void* context);
// Whether the file at path can be replaced now: missing, or a file that no other program
// holds open without letting it be deleted (which would refuse the move onto it); a short
// hold is waited out as for any open.
BOOL CanReplaceFile(const WCHAR* path);

// Reads a whole file of at most MAX_READ_SIZE bytes into a malloc'd buffer with two
// zero bytes behind the content. Returns the buffer and sets *size, or returns null
// and leaves *size alone.
void* ReadWholeFile(const WCHAR* path, DWORD* size);

// Names found on disk are compared ignoring the case of ASCII letters only. The first
// compares count units (stopping at the first difference, so a shorter text is safe).
BOOL EqualIgnoringAsciiCase(const WCHAR* a, const WCHAR* b, size_t count);
BOOL SameNameIgnoringCase(const WCHAR* a, const WCHAR* b);

// Nonzero when name's stem (the part before its first dot) is one of the names that
// Windows 10 opens as a device: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (and COM/LPT
// with a superscript 1, 2 or 3), CONIN$, CONOUT$, any case.
BOOL IsReservedDeviceName(const WCHAR* name);

// Nonzero when name (met on disk, perhaps written by another system) is one a Windows path
// names faithfully: none of \ / : " * ? < > | or a character below U+0020, and no dot or
// space at its end, which Windows' path rules drop, so that the path would name another file.
BOOL IsFaithfulWindowsName(const WCHAR* name, size_t length);

// Full path of the save file for name (Saves\name.json under the program folder),
// creating Saves. Zero, with out untouched, for an invalid name or a path that does not fit.
BOOL SaveSlotPath(WCHAR* out, const WCHAR* name);

// Standard base64 (with "=" padding) of length bytes, or null when out of memory.
BSTR Base64Encode(const BYTE* bytes, UINT32 length);
// Tolerant decoder: skips every character outside the alphabet. Returns a malloc'd
// buffer and sets *decodedLength, or returns null (length untouched) when out of memory.
BYTE* Base64Decode(const WCHAR* text, UINT32* decodedLength);

// Bytes moved per step when a game file is streamed (read and encoded, or decoded and
// written): a multiple of 3, so that only the last block of an encoding is padded.
#define STREAM_BLOCK_BYTES (3u * 384u * 1024u)
// Bytes decoded into one buffer before they are written, when base64 text is decoded into
// a file: a multiple of 3 (whole quanta), small enough for the buffer to come from the
// heap's own pages and to be still in the processor's cache when it is written. A larger
// one is fresh memory each time, and touching its pages costs more than its fewer writes
// save.
#define DECODE_BLOCK_BYTES (3u * 64u * 1024u)
// Characters of base64 text looked at and decoded in one step of such a block: a multiple
// of 4 that divides the block's characters, small enough to stay in the nearest cache.
#define STREAM_PART_CHARACTERS (16u * 1024u)

// The same codec a block at a time, for data too large to hold twice. Base64EncodeBlock
// writes the 4 * ceil(length / 3) characters of length bytes at out; every block but the
// last must hold a multiple of 3 bytes, so that only the last one is padded.
void Base64EncodeBlock(const BYTE* bytes, UINT32 length, WCHAR* out);
// The decoder's bit stream between blocks: starts as {0, 0}.
typedef struct Base64Decoder {
    UINT32 accumulator;
    int pending;
} Base64Decoder;
// Room a block of count characters may need at out: at most 6 bits per character, and
// the bits a previous block left pending.
#define BASE64_DECODED_BOUND(count) ((count) / 4 * 3 + (count) % 4 * 3 / 4 + 4)
// Decodes count characters at text (as Base64Decode does), carrying the bits of a quantum
// split between blocks in *decoder; out needs BASE64_DECODED_BOUND(count) bytes. Returns
// the number of bytes written. Bits still pending after the last block are dropped.
size_t Base64DecodeBlock(Base64Decoder* decoder, const WCHAR* text, size_t count, BYTE* out);
// The same for a block of a text that may end before count: a zero unit ends it there, and
// sets *ended (left as it was otherwise).
size_t Base64DecodeBlockToZero(Base64Decoder* decoder, const WCHAR* text, size_t count, BYTE* out, BOOL* ended);
// Characters before the terminator of text (wcslen, fast for long texts), and the same
// looking at no more than limit characters (min(length, limit)). Neither reads memory
// beyond the aligned 16-byte block that holds the last character it looks at.
size_t Base64TextLength(const WCHAR* text);
size_t Base64TextLengthAtMost(const WCHAR* text, size_t limit);

// The save slots. ReadSave: zero when name is invalid or has no readable save; nonzero
// with *text the save's text (null when there is no memory for it). WriteSave: nonzero
// when the save now holds text (its length units, or fewer up to its first zero unit),
// refused when lies could not read it back (too long, an unpaired surrogate).
// DeleteSave: nonzero when a save was deleted; a temporary its write left behind (killed
// before its replace) goes too.
BOOL ReadSave(const WCHAR* name, BSTR* text);
// WriteSave converts the text into UTF-8 a piece of this many bytes at a time, into one
// buffer small enough to be taken from the heap's own pages: a buffer for the whole text
// would be fresh memory, and touching its pages costs more than the conversion.
#define SAVE_PIECE_BYTES (64u * 1024u)
BOOL WriteSave(const WCHAR* name, const WCHAR* text, size_t length);
BOOL DeleteSave(const WCHAR* name);
// Deletes the "<save>.json.new" files in Saves that a write ended by a kill left (no write
// runs: called at start), and no other file.
void RemoveLeftoverSaveWrites(void);
