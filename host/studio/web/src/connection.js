// The page's WebSocket to the studio: JSON texts both ways, pictures from
// the studio as binary messages (host/studio/picture_view.h gives their
// layout). It reconnects by itself when the connection drops.

const HEADER_BYTES = 32;
const MAGIC = 0x58504651; // "QFPX" read as a little-endian number

export const ImageKind = { source: 0, result: 1, frame: 2, layer: 3 };

export function decodeImage(buffer) {
    if (buffer.byteLength < HEADER_BYTES) return null;
    const view = new DataView(buffer, 0, HEADER_BYTES);
    if (view.getUint32(0, true) !== MAGIC) return null;
    const width = view.getUint32(16, true);
    const height = view.getUint32(20, true);
    const bytes = width * height * 4;
    if (buffer.byteLength < HEADER_BYTES + bytes) return null;
    return {
        kind: view.getUint32(4, true),
        runId: view.getUint32(8, true),
        tag: view.getInt32(12, true),
        width,
        height,
        fullWidth: view.getUint32(24, true),
        fullHeight: view.getUint32(28, true),
        pixels: new Uint8ClampedArray(buffer, HEADER_BYTES, bytes),
    };
}

export class Connection {
    constructor({ onOpen, onText, onImage, onClose }) {
        this.handlers = { onOpen, onText, onImage, onClose };
        this.socket = null;
    }

    connect() {
        const socket = new WebSocket(`ws://${location.host}/ws`);
        socket.binaryType = "arraybuffer";
        socket.onopen = () => this.handlers.onOpen();
        socket.onmessage = (event) => {
            if (typeof event.data === "string") {
                let message = null;
                try {
                    message = JSON.parse(event.data);
                } catch {
                    return;
                }
                this.handlers.onText(message);
            } else {
                const image = decodeImage(event.data);
                if (image) this.handlers.onImage(image);
            }
        };
        socket.onclose = () => {
            this.socket = null;
            this.handlers.onClose();
            setTimeout(() => this.connect(), 1000);
        };
        this.socket = socket;
    }

    get open() {
        return this.socket !== null && this.socket.readyState === WebSocket.OPEN;
    }

    send(message) {
        if (!this.open) return false;
        this.socket.send(JSON.stringify(message));
        return true;
    }
}
