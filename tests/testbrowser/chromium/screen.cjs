'use strict';
// The page's pixels and the user's input, between the test browser's child window and the
// page in Chromium: a screencast of the page as "frame" messages for the DLL, the window's
// size as the page's viewport ("resize"), its mouse and keys as input events ("mouse",
// "key", whose other members are the DevTools protocol's own parameters).

// Frames at most this often: a screencast frame is acknowledged only after the interval,
// and Chromium sends the next one (when the page has changed) after the acknowledgement.
const FRAME_INTERVAL_MS = 200;
const JPEG_QUALITY = 70;

// The last size per browser context: a context's next page (after a crash or a fresh start)
// gets it at once.
const sizes = new WeakMap();

// Key names for the virtual keys the page most often looks at (KeyboardEvent.key).
const KEY_NAMES = {
    8: 'Backspace', 9: 'Tab', 13: 'Enter', 16: 'Shift', 17: 'Control', 18: 'Alt', 19: 'Pause', 20: 'CapsLock',
    27: 'Escape', 32: ' ', 33: 'PageUp', 34: 'PageDown', 35: 'End', 36: 'Home', 37: 'ArrowLeft', 38: 'ArrowUp',
    39: 'ArrowRight', 40: 'ArrowDown', 45: 'Insert', 46: 'Delete', 91: 'Meta', 92: 'Meta', 93: 'ContextMenu',
};
const KEY_CODES = {
    8: 'Backspace', 9: 'Tab', 13: 'Enter', 16: 'ShiftLeft', 17: 'ControlLeft', 18: 'AltLeft', 27: 'Escape',
    32: 'Space', 33: 'PageUp', 34: 'PageDown', 35: 'End', 36: 'Home', 37: 'ArrowLeft', 38: 'ArrowUp',
    39: 'ArrowRight', 40: 'ArrowDown', 45: 'Insert', 46: 'Delete',
};
const SHIFT = 8;

// key and code for a key event that has only its virtual key (or, for a character, its text).
function describeKey(params) {
    if (params.type === 'char')
        return params.key === undefined ? Object.assign({key: params.text}, params) : params;
    const vk = params.windowsVirtualKeyCode;
    if (typeof vk !== 'number')
        return params;
    const out = Object.assign({}, params);
    if (out.key === undefined) {
        if (KEY_NAMES[vk] !== undefined)
            out.key = KEY_NAMES[vk];
        else if (vk >= 65 && vk <= 90)
            out.key = String.fromCharCode((out.modifiers || 0) & SHIFT ? vk : vk + 32);
        else if (vk >= 48 && vk <= 57)
            out.key = String.fromCharCode(vk);
        else if (vk >= 112 && vk <= 135)
            out.key = 'F' + (vk - 111);
    }
    if (out.code === undefined) {
        if (KEY_CODES[vk] !== undefined)
            out.code = KEY_CODES[vk];
        else if (vk >= 65 && vk <= 90)
            out.code = 'Key' + String.fromCharCode(vk);
        else if (vk >= 48 && vk <= 57)
            out.code = 'Digit' + String.fromCharCode(vk);
        else if (vk >= 112 && vk <= 135)
            out.code = 'F' + (vk - 111);
    }
    return out;
}

// session: the page's DevTools session; page: puppeteer's page; send(object) to the DLL.
function attach(session, page, send) {
    const context = page.browserContext();
    let size = sizes.get(context) || null; // {width, height, scale}: the window's pixels
    let casting = false;
    let gone = false;

    session.on('Page.screencastFrame', (event) => {
        if (gone)
            return;
        const metadata = event.metadata || {};
        send({op: 'frame', data: event.data, width: Math.round(metadata.deviceWidth || 0),
            height: Math.round(metadata.deviceHeight || 0)});
        setTimeout(() => {
            session.send('Page.screencastFrameAck', {sessionId: event.sessionId}).catch(() => {});
        }, FRAME_INTERVAL_MS);
    });
    page.on('close', () => {
        gone = true;
    });

    async function cast() {
        if (casting)
            await session.send('Page.stopScreencast').catch(() => {});
        casting = true;
        await session.send('Page.startScreencast', {
            format: 'jpeg', quality: JPEG_QUALITY, maxWidth: size.width, maxHeight: size.height, everyNthFrame: 1,
        });
    }

    // The viewport in CSS pixels: the window's size at the window's scale.
    async function apply() {
        const scale = size.scale > 0 ? size.scale : 1;
        await session.send('Emulation.setDeviceMetricsOverride', {
            width: Math.max(1, Math.round(size.width / scale)), height: Math.max(1, Math.round(size.height / scale)),
            deviceScaleFactor: scale, mobile: false,
        });
        await cast();
    }

    // Sizes are applied one after the other, and never waited for by the bridge: while the
    // page's script waits on the host (a synchronous call), Chromium answers them only once
    // it returns, and the host's answer must not queue behind them.
    let applying = Promise.resolve();
    function applyLater() {
        applying = applying.then(() => apply()).catch(() => {});
    }

    if (size)
        applyLater();

    function handle(message) {
        const params = Object.assign({}, message);
        delete params.op;
        switch (message.op) {
        case 'resize':
            if (!(message.width > 0 && message.height > 0))
                return Promise.resolve();
            size = {width: Math.round(message.width), height: Math.round(message.height),
                scale: typeof message.scale === 'number' ? message.scale : 1};
            sizes.set(context, size);
            applyLater();
            return Promise.resolve();
        // Input is not waited for either. The session keeps the events' order.
        case 'mouse':
            session.send('Input.dispatchMouseEvent', params).catch(() => {});
            return Promise.resolve();
        case 'key':
            session.send('Input.dispatchKeyEvent', describeKey(params)).catch(() => {});
            return Promise.resolve();
        default:
            return Promise.resolve();
        }
    }

    return {handle: handle};
}

module.exports = {attach: attach, describeKey: describeKey};
