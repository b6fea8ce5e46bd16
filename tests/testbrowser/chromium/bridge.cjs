// The test browser's Chromium page engine, bridge side: one headless Chromium, driven
// through the DevTools protocol, and a loopback TCP server for the test browser's DLL.
// Each connection is one page host with its own browser context. PROTOCOL.md describes
// every message. Test equipment only.
'use strict';

const fs = require('fs');
const net = require('net');
const path = require('path');

// ---- arguments and modules ----

function argument(name) {
    const at = process.argv.indexOf(name);
    return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : null;
}

const portFile = argument('--port-file');
const profile = argument('--profile');
if (!portFile || !profile) {
    process.stderr.write('usage: bridge.cjs --port-file FILE --profile DIR [--chromium PATH] [--modules DIR]\n');
    process.exit(2);
}

function loadPuppeteer() {
    const places = [];
    if (argument('--modules'))
        places.push(path.resolve(argument('--modules')));
    places.push(path.resolve(__dirname, '..', '..', '..', 'build', 'tools', 'chromium-bridge', 'node_modules'));
    for (const place of places) {
        try {
            return require(require.resolve('puppeteer-core', {paths: [place]}));
        } catch (error) {
            // next place
        }
    }
    return require('puppeteer-core'); // NODE_PATH
}

function findChromium() {
    if (argument('--chromium'))
        return argument('--chromium');
    for (const folder of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(folder, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch (error) {
                // not here
            }
        }
    }
    return '/usr/bin/chromium';
}

// ---- the virtual hosts ----

const MIME_TYPES = {
    '.html': 'text/html', '.htm': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
    '.css': 'text/css', '.json': 'application/json', '.txt': 'text/plain', '.xml': 'text/xml',
    '.svg': 'image/svg+xml', '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg',
    '.gif': 'image/gif', '.webp': 'image/webp', '.ico': 'image/x-icon', '.bmp': 'image/bmp',
    '.wasm': 'application/wasm', '.mp3': 'audio/mpeg', '.ogg': 'audio/ogg', '.wav': 'audio/wav',
    '.mp4': 'video/mp4', '.webm': 'video/webm', '.woff': 'font/woff', '.woff2': 'font/woff2',
    '.ttf': 'font/ttf', '.otf': 'font/otf', '.zip': 'application/zip', '.pdf': 'application/pdf',
};

function mimeOf(file) {
    return MIME_TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
}

// One name of a folder, matched as Windows matches names: exactly, else ignoring case.
function entryOf(folder, name) {
    if (fs.existsSync(path.join(folder, name)))
        return name;
    try {
        const lower = name.toLowerCase();
        return fs.readdirSync(folder).find((entry) => entry.toLowerCase() === lower) || null;
    } catch (error) {
        return null;
    }
}

// The file a URL path names inside folder, or null. The browser has resolved the dot
// segments; a decoded segment that would still leave the folder is refused.
function fileOf(folder, pathname) {
    let file = folder;
    for (const raw of pathname.split('/')) {
        if (raw === '')
            continue;
        let segment;
        try {
            segment = decodeURIComponent(raw);
        } catch (error) {
            return null;
        }
        if (segment === '.' || segment === '..' || /[\\/:\0]/.test(segment))
            return null;
        const entry = entryOf(file, segment);
        if (!entry)
            return null;
        file = path.join(file, entry);
    }
    try {
        return file !== folder && fs.statSync(file).isFile() ? file : null;
    } catch (error) {
        return null;
    }
}

// ---- the page's prelude ----

const CALL_ADDRESS = 'https://testbrowser.invalid/call';

// Runs in every document of the page before its own scripts (the top frame only: host
// objects are the top document's). NAMES is replaced by the published host objects.
function prelude(NAMES) {
    if (window !== window.top)
        return;
    const CALL = '__CALL__';
    const LOCAL = {then: 1, toJSON: 1};
    const ids = new WeakMap();
    function post(request) {
        const xhr = new XMLHttpRequest();
        xhr.open('POST', CALL, false);
        xhr.send(JSON.stringify(request));
        return JSON.parse(xhr.responseText);
    }
    // Asynchronous calls by id; an ExecuteScript waits until the page has taken the answers the
    // host gave before it, as the runtime's one channel delivers them in order.
    const documentId = Math.random().toString(36).slice(2);
    let nextCall = 1;
    const sent = new Set();
    const taken = new Set();
    const waiters = [];
    function checkWaiters() {
        for (let i = waiters.length; i-- > 0;) {
            if (waiters[i].ids.every(function (id) { return taken.has(id) || !sent.has(id); })) {
                waiters[i].resolve();
                waiters.splice(i, 1);
            }
        }
    }
    Object.defineProperty(window, '__testbrowserAfter', {value: function (ids) {
        return new Promise(function (resolve) {
            waiters.push({ids: ids, resolve: resolve});
            setTimeout(resolve, 5000); // a page that never takes them holds nothing for long
            checkWaiters();
        });
    }});
    // The asynchronous calls sent since the last look: an ExecuteScript ends only once the calls
    // its script started have reached the host, as the runtime makes them before the host hears
    // the script has ended.
    let started = [];
    Object.defineProperty(window, '__testbrowserStarted', {value: function () {
        // Timers of the same delay run in order: the sends queued so far come first.
        return new Promise(function (resolve) {
            setTimeout(function () {
                const list = started;
                started = [];
                resolve(list);
            }, 0);
        });
    }});
    function postLater(request) {
        const id = documentId + ':' + nextCall++;
        request.a = id;
        return new Promise(function (resolve, reject) {
            setTimeout(function () {
                started.push(id);
                const xhr = new XMLHttpRequest();
                xhr.open('POST', CALL, true);
                function took() {
                    taken.add(id);
                    checkWaiters();
                }
                xhr.onload = function () {
                    try {
                        const reply = JSON.parse(xhr.responseText);
                        if (reply.ok)
                            resolve(decode(reply.value, true));
                        else
                            reject(failure(reply));
                    } catch (error) {
                        reject(error);
                    }
                    took();
                };
                xhr.onerror = function () {
                    reject(new Error('The host call failed.'));
                    took();
                };
                sent.add(id);
                xhr.send(JSON.stringify(request));
            }, 0);
        });
    }
    function failure(reply) {
        const error = new Error(reply.message);
        error.number = reply.code;
        return error;
    }
    function encode(value) {
        if (value === undefined || value === null)
            return null;
        if (typeof value === 'object' || typeof value === 'function') {
            const id = ids.get(value);
            return id !== undefined ? {$p: id} : {$o: 1};
        }
        if (typeof value === 'number' && !isFinite(value))
            return {$n: String(value)};
        return value;
    }
    function decode(value, async) {
        if (value && typeof value === 'object' && '$p' in value)
            return async ? asyncProxy(value.$p, []) : syncProxy(value.$p);
        return value;
    }
    function answer(reply) {
        if (!reply.ok)
            throw failure(reply);
        return decode(reply.value, false);
    }
    function syncProxy(id) {
        const proxy = new Proxy(function () {}, {
            get: function (target, name) {
                if (typeof name !== 'string' || LOCAL[name])
                    return undefined;
                return answer(post({k: 'get', id: id, path: [name]}));
            },
            set: function (target, name, value) {
                if (typeof name !== 'string')
                    return false;
                answer(post({k: 'set', id: id, path: [], name: name, value: encode(value)}));
                return true;
            },
            apply: function (target, self, args) {
                return answer(post({k: 'call', id: id, path: [], args: args.map(encode)}));
            },
        });
        ids.set(proxy, id);
        return proxy;
    }
    // Every use gives a promise; a member read is made when the member is awaited.
    function asyncProxy(id, names) {
        const proxy = new Proxy(function () {}, {
            get: function (target, name) {
                if (name === 'then' && names.length) {
                    const read = postLater({k: 'get', id: id, path: names});
                    return read.then.bind(read);
                }
                if (typeof name !== 'string' || LOCAL[name])
                    return undefined;
                return asyncProxy(id, names.concat([name]));
            },
            set: function (target, name, value) {
                if (typeof name !== 'string')
                    return false;
                postLater({k: 'set', id: id, path: names, name: name, value: encode(value)}).catch(function () {});
                return true;
            },
            apply: function (target, self, args) {
                return postLater({k: 'call', id: id, path: names, args: args.map(encode)});
            },
        });
        if (!names.length)
            ids.set(proxy, id);
        return proxy;
    }
    function tb(what, fields) {
        fields.k = 'tb';
        fields.what = what;
        return post(fields);
    }
    const hostObjects = {sync: {}};
    function publish(names) {
        for (const name of names) {
            hostObjects.sync[name] = syncProxy(name);
            hostObjects[name] = asyncProxy(name, []);
        }
    }
    publish(NAMES);
    window.chrome = window.chrome || {};
    window.chrome.webview = {hostObjects: hostObjects};
    Object.defineProperty(window, '__testbrowserPublish', {value: publish});
    function absolute(address) {
        try {
            return new URL(String(address), document.baseURI).href;
        } catch (error) {
            return String(address);
        }
    }
    function userActive() {
        return !!(navigator.userActivation && navigator.userActivation.isActive);
    }
    window.testbrowser = {
        log: function (text) { tb('log', {text: String(text)}); },
        // After the running script, and after the page's load, which the crash would cut off.
        crash: function (kind) {
            const report = function () { setTimeout(function () { tb('crash', {kind: Number(kind) || 0}); }, 0); };
            if (document.readyState === 'complete')
                report();
            else
                window.addEventListener('load', report);
        },
        hold: function () { tb('hold', {}); },
        navigate: function (address, user) { tb('navigate', {url: String(address), user: !!user}); },
        later: function (f) { setTimeout(f, 0); },
        openWindow: function (address, user) { tb('open', {url: String(address), user: !!user}); },
        key: function (key, alt, control, shift, repeat) {
            tb('key', {key: Number(key) || 0, alt: !!alt, control: !!control, shift: !!shift, repeat: !!repeat});
        },
        // Both after the running script, as the runtime raises their events; a kind the host
        // does not know is refused at once.
        history: function (kind, user) {
            const step = {kind: String(kind), user: !!user};
            if (step.kind !== 'back' && step.kind !== 'forward' && step.kind !== 'reload')
                answer(tb('history', step));
            setTimeout(function () { tb('history', step); }, 0);
        },
        closeWindow: function () {
            setTimeout(function () { tb('closeWindow', {}); }, 0);
        },
    };
    // New windows: asked of the host, never opened here (the runtime's popup has no host).
    window.open = function (address) {
        const url = address === undefined || address === '' ? 'about:blank' : absolute(address);
        tb('open', {url: url, user: userActive(), absolute: true});
        return null;
    };
    function linkClicked(event) {
        const link = event.target && event.target.closest ? event.target.closest('a[href], area[href]') : null;
        if (!link || event.defaultPrevented)
            return;
        const target = (link.getAttribute('target') || '').toLowerCase();
        const elsewhere = target !== '' && target !== '_self' && target !== '_top' && target !== '_parent';
        const modified = event.ctrlKey || event.shiftKey || event.metaKey || event.button === 1;
        if (!elsewhere && !modified)
            return;
        event.preventDefault();
        tb('open', {url: link.href, user: event.isTrusted, absolute: true});
    }
    window.addEventListener('click', linkClicked, true);
    window.addEventListener('auxclick', linkClicked, true);
    function formElsewhere(form) {
        const target = (form.getAttribute('target') || '').toLowerCase();
        return target !== '' && target !== '_self' && target !== '_top' && target !== '_parent';
    }
    window.addEventListener('submit', function (event) {
        const form = event.target;
        if (formElsewhere(form)) {
            event.preventDefault();
            tb('open', {url: absolute(form.getAttribute('action') || document.baseURI), user: event.isTrusted,
                absolute: true});
        }
    }, true);
    // submit() fires no submit event.
    const submit = HTMLFormElement.prototype.submit;
    HTMLFormElement.prototype.submit = function () {
        if (!formElsewhere(this))
            return submit.call(this);
        tb('open', {url: absolute(this.getAttribute('action') || document.baseURI), user: userActive(),
            absolute: true});
    };
}

function preludeSource(names) {
    return '(' + prelude.toString().replace("'__CALL__'", JSON.stringify(CALL_ADDRESS)) + ')(' +
        JSON.stringify(names) + ');';
}

// ---- one page host ----

let browser = null;
let screen = null;
try {
    screen = require('./screen.cjs');
} catch (error) {
    screen = null;
}

function stripFragment(address) {
    try {
        const url = new URL(address);
        url.hash = '';
        return url.href;
    } catch (error) {
        return address;
    }
}

function jsonOf(result) {
    if (!result || result.type === 'undefined' || result.type === 'function' || result.type === 'symbol')
        return 'null';
    if ('unserializableValue' in result)
        return result.unserializableValue === '-0' ? '0' : 'null';
    try {
        const text = JSON.stringify(result.value);
        return text === undefined ? 'null' : text;
    } catch (error) {
        return 'null';
    }
}

function describeError(details) {
    let text = details.text || 'script error';
    if (details.exception) {
        const description = details.exception.description || String(details.exception.value);
        text = description.split('\n')[0];
        if (details.text && details.text !== 'Uncaught' && !text)
            text = details.text;
    }
    return text + ' (line ' + ((details.lineNumber || 0) + 1) + ')';
}

function consoleText(event) {
    return event.args.map((arg) => {
        if ('value' in arg)
            return typeof arg.value === 'string' ? arg.value : JSON.stringify(arg.value);
        if ('unserializableValue' in arg)
            return arg.unserializableValue;
        return arg.description || arg.type;
    }).join(' ');
}

function host(socket) {
    const self = {
        socket: socket,
        context: null,
        page: null,
        cdp: null,
        mainFrame: null,
        mappings: new Map(),
        names: [],
        preludeId: null,
        approved: null, // the address of a navigation the DLL already let through
        address: null, // of the navigation under way
        documentFound: false,
        gestures: new Map(), // request id → whether a user gesture started it
        calls: new Map(), // id → answer callback, for what waits on the DLL
        nextCall: 1,
        executing: null,
        answered: [], // asynchronous calls answered since the last ExecuteScript
        arrived: new Set(), // asynchronous calls that have reached the DLL (by their "a")
        arrivalWaiters: [],
        scripts: true,
        chain: Promise.resolve(),
        screen: null,
        gone: false,
        pageDead: false,
    };

    function send(object) {
        if (!self.gone)
            socket.write(JSON.stringify(object) + '\n');
    }

    function ask(object) {
        return new Promise((resolve) => {
            const id = self.nextCall++;
            self.calls.set(id, resolve);
            object.id = id;
            send(object);
        });
    }

    async function fulfill(requestId, status, type, body, extra) {
        const headers = [{name: 'Content-Type', value: type}, {name: 'Cache-Control', value: 'no-store'}];
        for (const header of extra || [])
            headers.push(header);
        await self.cdp.send('Fetch.fulfillRequest', {
            requestId: requestId, responseCode: status, responseHeaders: headers,
            body: Buffer.from(body).toString('base64'),
        });
    }

    async function postData(event) {
        if (typeof event.request.postData === 'string')
            return event.request.postData;
        if (event.request.postDataEntries)
            return Buffer.concat(event.request.postDataEntries.map((e) => Buffer.from(e.bytes || '', 'base64')))
                .toString('utf8');
        if (event.networkId) {
            const got = await self.cdp.send('Network.getRequestPostData', {requestId: event.networkId});
            return got.postData;
        }
        return '';
    }

    // A call of the page's prelude: host objects and testbrowser.*.
    async function pageCall(event) {
        const cors = [{name: 'Access-Control-Allow-Origin', value: '*'}];
        let request;
        try {
            request = JSON.parse(await postData(event));
        } catch (error) {
            await fulfill(event.requestId, 400, 'text/plain', 'bad request', cors);
            return;
        }
        let body;
        if (request.k === 'tb' && request.what === 'hold') {
            if (self.executing)
                self.executing.held = true;
            body = '{"ok":true,"value":null}';
        } else {
            const asking = ask({op: 'call', request: request});
            if (request.a)
                arrive(request.a);
            body = JSON.stringify(await asking);
        }
        const sending = fulfill(event.requestId, 200, 'application/json; charset=utf-8', body, cors);
        if (request.a)
            self.answered.push(request.a); // before any ExecuteScript that comes after the answer
        await sending;
    }

    function arrive(id) {
        self.arrived.add(id);
        if (self.arrived.size > 1000)
            self.arrived.delete(self.arrived.values().next().value);
        for (let i = self.arrivalWaiters.length; i-- > 0;) {
            if (self.arrivalWaiters[i].ids.every((known) => self.arrived.has(known))) {
                self.arrivalWaiters[i].resolve();
                self.arrivalWaiters.splice(i, 1);
            }
        }
    }

    // Until the DLL has the page's asynchronous calls ids, at most a few seconds.
    function arrivals(ids) {
        if (ids.every((id) => self.arrived.has(id)))
            return Promise.resolve();
        return new Promise((resolve) => {
            self.arrivalWaiters.push({ids: ids, resolve: resolve});
            setTimeout(resolve, 5000);
        });
    }

    // Waits a little for the request's gesture flag, which comes in its own event.
    async function userGesture(networkId) {
        for (let i = 0; i < 20 && !self.gestures.has(networkId); i++)
            await new Promise((resolve) => setTimeout(resolve, 5));
        return !!self.gestures.get(networkId);
    }

    async function paused(event) {
        const address = event.request.url;
        let url;
        try {
            url = new URL(address);
        } catch (error) {
            await self.cdp.send('Fetch.failRequest', {requestId: event.requestId, errorReason: 'AddressUnreachable'});
            return;
        }
        if (url.host === 'testbrowser.invalid') {
            await pageCall(event);
            return;
        }
        const topLevel = event.resourceType === 'Document' && event.frameId === self.mainFrame;
        if (topLevel) {
            const plain = stripFragment(address);
            if (self.approved === plain) {
                self.approved = null;
            } else {
                const user = await userGesture(event.networkId);
                const answer = await ask({op: 'navigation', url: address, user: user});
                if (answer.cancel) {
                    await self.cdp.send('Fetch.failRequest', {requestId: event.requestId, errorReason: 'Aborted'});
                    return;
                }
                self.address = address;
            }
        }
        const folder = (url.protocol === 'https:' || url.protocol === 'http:') && self.mappings.get(url.hostname);
        if (!folder) {
            // No network here: only the mapped hosts answer.
            if (topLevel)
                self.documentFound = false;
            await self.cdp.send('Fetch.failRequest', {requestId: event.requestId, errorReason: 'AddressUnreachable'});
            return;
        }
        const file = fileOf(folder, url.pathname);
        let bytes = null;
        if (file) {
            try {
                bytes = await fs.promises.readFile(file);
            } catch (error) {
                bytes = null;
            }
        }
        if (topLevel)
            self.documentFound = !!bytes;
        if (bytes)
            await fulfill(event.requestId, 200, mimeOf(file), bytes);
        else
            await fulfill(event.requestId, 404, 'text/html', '<!DOCTYPE html><title>Not found</title>');
    }

    async function updatePrelude() {
        if (self.preludeId)
            await self.cdp.send('Page.removeScriptToEvaluateOnNewDocument', {identifier: self.preludeId});
        const added = await self.cdp.send('Page.addScriptToEvaluateOnNewDocument', {source: preludeSource(self.names)});
        self.preludeId = added.identifier;
    }

    async function openPage() {
        self.page = await self.context.newPage();
        self.pageDead = false;
        self.cdp = await self.page.createCDPSession();
        const cdp = self.cdp;
        const tree = await cdp.send('Page.getFrameTree');
        self.mainFrame = tree.frameTree.frame.id;
        self.preludeId = null;
        cdp.on('Fetch.requestPaused', (event) => {
            paused(event).catch(() => {
                cdp.send('Fetch.failRequest', {requestId: event.requestId, errorReason: 'Failed'}).catch(() => {});
            });
        });
        cdp.on('Network.requestWillBeSent', (event) => {
            if (event.type === 'Document') {
                self.gestures.set(event.requestId, !!event.hasUserGesture);
                if (self.gestures.size > 200)
                    self.gestures.delete(self.gestures.keys().next().value);
            }
        });
        cdp.on('Page.loadEventFired', () => {
            const frame = self.page.mainFrame();
            send({op: 'loaded', url: self.address || frame.url(), found: self.documentFound});
            self.address = null;
        });
        cdp.on('Runtime.consoleAPICalled', (event) => {
            if (event.type === 'log' || event.type === 'info' || event.type === 'warning' || event.type === 'error' ||
                event.type === 'debug')
                send({op: 'console', text: consoleText(event)});
        });
        cdp.on('Runtime.exceptionThrown', (event) => {
            send({op: 'error', text: describeError(event.exceptionDetails)});
        });
        self.page.on('error', () => {
            // The renderer is gone.
            self.pageDead = true;
            send({op: 'process-failed', kind: 1});
        });
        await cdp.send('Page.enable');
        await cdp.send('Runtime.enable');
        await cdp.send('Network.enable');
        await cdp.send('Fetch.enable', {patterns: [{urlPattern: '*'}]});
        await updatePrelude();
        if (screen)
            self.screen = screen.attach(cdp, self.page, send);
    }

    async function freshPage() {
        const old = self.page;
        self.page = null;
        if (old)
            await old.close().catch(() => {});
        await openPage();
    }

    async function handle(message) {
        switch (message.op) {
        case 'setup':
            self.mappings = new Map((message.mappings || []).map((m) => [m.host.toLowerCase(), m.folder]));
            if (message.scripts !== self.scripts) {
                // The page's own scripts off; ExecuteScript still runs.
                self.scripts = message.scripts;
                await self.cdp.send('Emulation.setScriptExecutionDisabled', {value: message.scripts === false});
            }
            if (JSON.stringify(message.names || []) !== JSON.stringify(self.names)) {
                const added = (message.names || []).filter((name) => !self.names.includes(name));
                self.names = message.names || [];
                await updatePrelude();
                if (added.length)
                    await self.cdp.send('Runtime.evaluate', {
                        expression: 'window.__testbrowserPublish && window.__testbrowserPublish(' +
                            JSON.stringify(added) + ')',
                    }).catch(() => {});
            }
            break;
        case 'navigate':
            if (self.pageDead)
                await freshPage();
            self.approved = stripFragment(message.url);
            self.address = message.url;
            self.documentFound = false;
            self.cdp.send('Page.navigate', {url: message.url}).then((result) => {
                if (result.errorText && !/ERR_ABORTED/.test(result.errorText) && self.address === message.url)
                    self.approved = null;
            }).catch(() => {});
            break;
        case 'blank':
            // The page's state is gone: a fresh page in the same context.
            await freshPage();
            break;
        case 'execute':
            if (self.pageDead)
                await freshPage();
            self.chain = self.chain.then(async () => {
                let json = 'null';
                const answered = self.answered;
                self.answered = [];
                if (answered.length)
                    await self.cdp.send('Runtime.evaluate', {
                        expression: 'window.__testbrowserAfter && window.__testbrowserAfter(' + JSON.stringify(answered) +
                            ')',
                        awaitPromise: true,
                    }).catch(() => {});
                self.executing = {held: false};
                try {
                    const result = await self.cdp.send('Runtime.evaluate', {
                        expression: message.script, returnByValue: true, replMode: false,
                    });
                    if (result.exceptionDetails)
                        send({op: 'error', text: describeError(result.exceptionDetails)});
                    else
                        json = jsonOf(result.result);
                } catch (error) {
                    json = 'null';
                }
                // With the page's scripts off its timers do not run (and it starts no calls of its own).
                if (self.scripts !== false) {
                    try {
                        const calls = await Promise.race([
                            self.cdp.send('Runtime.evaluate', {
                                expression: 'window.__testbrowserStarted ? window.__testbrowserStarted() : []',
                                awaitPromise: true, returnByValue: true,
                            }),
                            new Promise((resolve) => setTimeout(() => resolve(null), 5000)),
                        ]);
                        if (calls && calls.result && Array.isArray(calls.result.value) && calls.result.value.length)
                            await arrivals(calls.result.value);
                    } catch (error) {
                        // the page has gone: nothing of it is still to come
                    }
                }
                send({op: 'executed', id: message.id, json: json, held: self.executing.held});
                self.executing = null;
            });
            break;
        case 'reply':
        case 'navigation-answer': {
            const answer = self.calls.get(message.id);
            self.calls.delete(message.id);
            if (answer)
                answer(message.op === 'reply' ? message.body : message);
            break;
        }
        case 'crash':
            self.cdp.send('Page.crash').catch(() => {});
            break;
        default:
            if (self.screen && self.screen.handle)
                await self.screen.handle(message);
            break;
        }
    }

    // Messages in order, each after the one before has been handled.
    let ready = (async () => {
        self.context = await browser.createBrowserContext();
        // A window the prelude did not catch: asked of the host like the others, and closed.
        self.context.on('targetcreated', async (target) => {
            if (target.type() !== 'page' || !target.opener() || !self.page || target.opener() !== self.page.target())
                return;
            const url = target.url();
            const popup = await target.page().catch(() => null);
            if (popup)
                popup.close().catch(() => {});
            ask({op: 'call', request: {k: 'tb', what: 'open', url: url, user: false, absolute: true}});
        });
        await openPage();
        send({op: 'ready'});
    })();
    let buffered = [];
    socket.setNoDelay(true);
    socket.on('data', (chunk) => {
        let start = 0;
        for (let at = chunk.indexOf(10); at >= 0; at = chunk.indexOf(10, start)) {
            buffered.push(chunk.subarray(start, at));
            const line = Buffer.concat(buffered).toString('utf8');
            buffered = [];
            start = at + 1;
            if (!line)
                continue;
            let message;
            try {
                message = JSON.parse(line);
            } catch (error) {
                continue;
            }
            // Answers go at once: a page call waits for them while later messages queue.
            if (message.op === 'reply' || message.op === 'navigation-answer')
                ready.then(() => handle(message));
            else
                ready = ready.then(() => handle(message)).catch(() => {});
        }
        if (start < chunk.length)
            buffered.push(chunk.subarray(start));
    });
    function end() {
        if (self.gone)
            return;
        self.gone = true;
        for (const answer of self.calls.values())
            answer({ok: false, message: 'The host has gone.', code: -2147467259, cancel: true});
        self.calls.clear();
        ready.then(() => self.context && self.context.close()).catch(() => {});
    }
    socket.on('close', end);
    socket.on('error', end);
}

// ---- start and end ----

async function main() {
    fs.mkdirSync(profile, {recursive: true});
    const puppeteer = loadPuppeteer();
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--disable-breakpad', '--disable-features=Translate,MediaRouter',
        '--autoplay-policy=no-user-gesture-required'];
    if (process.getuid && process.getuid() === 0)
        args.push('--no-sandbox'); // Chromium refuses to start as root with its sandbox
    // What Chromium keeps beside its profile (NSS database, crash reports, caches) stays in the
    // profile folder too, never in the user's home.
    const home = path.join(path.resolve(profile), 'home');
    for (const folder of ['', '.config', '.cache'])
        fs.mkdirSync(path.join(home, folder), {recursive: true});
    const env = Object.assign({}, process.env, {
        HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache'),
    });
    browser = await puppeteer.launch({
        executablePath: findChromium(), headless: true, pipe: true, userDataDir: profile, args: args, env: env,
        defaultViewport: null, protocolTimeout: 600000, handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false,
    });
    browser.on('disconnected', () => process.exit(1));
    const server = net.createServer(host);
    server.listen(0, '127.0.0.1', () => {
        const temporary = portFile + '.tmp';
        fs.writeFileSync(temporary, server.address().port + '\n');
        fs.renameSync(temporary, portFile);
    });
    const stop = () => {
        browser.close().catch(() => {}).finally(() => process.exit(0));
        setTimeout(() => process.exit(0), 3000).unref();
    };
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
    // Ends with its parent: stdin closed (when it is a pipe) or another parent.
    const parent = process.ppid;
    setInterval(() => {
        if (process.ppid !== parent)
            stop();
    }, 1000).unref();
    try {
        const stat = fs.fstatSync(0);
        if (stat.isFIFO() || stat.isSocket()) {
            process.stdin.on('end', stop);
            process.stdin.on('close', stop);
            process.stdin.resume();
        }
    } catch (error) {
        // no stdin
    }
}

main().catch((error) => {
    process.stderr.write('bridge: ' + (error && error.stack || error) + '\n');
    process.exit(1);
});
