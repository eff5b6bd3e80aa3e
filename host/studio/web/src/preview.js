// The source and the result side by side: one zoom for both, scrolled
// together, and the pixel values under the pointer in both pictures.

const ZOOMS = [0.0625, 0.125, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32];

class PicturePane {
    constructor(canvas, scroller) {
        this.canvas = canvas;
        this.scroller = scroller;
        this.context = canvas.getContext("2d", { willReadFrequently: true });
        this.image = null; // the ImageData shown
        this.fullWidth = 0;
        this.fullHeight = 0;
    }

    show(image) {
        const data = new ImageData(image.pixels, image.width, image.height);
        if (this.canvas.width !== image.width || this.canvas.height !== image.height) {
            this.canvas.width = Math.max(image.width, 1);
            this.canvas.height = Math.max(image.height, 1);
        }
        if (image.width > 0 && image.height > 0) this.context.putImageData(data, 0, 0);
        this.image = data;
        this.fullWidth = image.fullWidth;
        this.fullHeight = image.fullHeight;
    }

    // The picture's size (the image shown may be a reduced preview of it).
    get width() {
        return this.fullWidth || this.canvas.width;
    }

    get height() {
        return this.fullHeight || this.canvas.height;
    }

    // The shown pixel at picture position (x, y).
    pixel(x, y) {
        if (!this.image || x < 0 || y < 0 || x >= this.width || y >= this.height) return null;
        const px = Math.floor((x * this.image.width) / this.width);
        const py = Math.floor((y * this.image.height) / this.height);
        const at = (py * this.image.width + px) * 4;
        return Array.from(this.image.data.subarray(at, at + 4));
    }

    get scaled() {
        return this.image !== null && (this.image.width !== this.width || this.image.height !== this.height);
    }
}

export class Preview {
    constructor({ source, result, zoomLabel, readout }) {
        this.source = new PicturePane(source.canvas, source.scroller);
        this.result = new PicturePane(result.canvas, result.scroller);
        this.zoomLabel = zoomLabel;
        this.readout = readout;
        this.zoom = 1;
        this.fitted = true;
        for (const pane of [this.source, this.result]) {
            pane.canvas.addEventListener("mousemove", (event) => this.pointAt(pane, event));
            pane.canvas.addEventListener("mouseleave", () => (this.readout.textContent = ""));
            pane.scroller.addEventListener("scroll", () => this.follow(pane));
            pane.scroller.addEventListener("wheel", (event) => {
                if (!event.ctrlKey) return;
                event.preventDefault();
                this.step(event.deltaY < 0 ? 1 : -1);
            }, { passive: false });
        }
        new ResizeObserver(() => this.fitted && this.fit()).observe(this.source.scroller);
    }

    showSource(image) {
        this.source.show(image);
        if (this.fitted) this.fit();
        else this.apply();
    }

    showResult(image) {
        this.result.show(image);
        this.apply();
    }

    // The largest zoom at which the source fits its frame (at most 1:1).
    fit() {
        const pane = this.source;
        const width = Math.max(pane.width, 1);
        const height = Math.max(pane.height, 1);
        const room = pane.scroller.getBoundingClientRect();
        this.zoom = Math.min(1, (room.width - 4) / width, (room.height - 4) / height);
        if (!(this.zoom > 0)) this.zoom = 1;
        this.fitted = true;
        this.apply();
    }

    setZoom(zoom) {
        this.zoom = zoom;
        this.fitted = false;
        this.apply();
    }

    step(direction) {
        const next = direction > 0 ? ZOOMS.find((z) => z > this.zoom + 1e-9) : [...ZOOMS].reverse().find((z) => z < this.zoom - 1e-9);
        if (next) this.setZoom(next);
    }

    // Screen pixels per picture pixel.
    get scale() {
        return this.zoom * (window.devicePixelRatio || 1);
    }

    apply() {
        for (const pane of [this.source, this.result]) {
            pane.canvas.style.width = `${pane.width * this.zoom}px`;
            pane.canvas.style.height = `${pane.height * this.zoom}px`;
            pane.canvas.classList.toggle("pixelated", (this.zoom * pane.canvas.width) / pane.width >= 2);
        }
        this.zoomLabel.textContent = `${Math.round(this.zoom * 1000) / 10}%`;
    }

    follow(pane) {
        const other = pane === this.source ? this.result : this.source;
        if (other.scroller.scrollLeft !== pane.scroller.scrollLeft) other.scroller.scrollLeft = pane.scroller.scrollLeft;
        if (other.scroller.scrollTop !== pane.scroller.scrollTop) other.scroller.scrollTop = pane.scroller.scrollTop;
    }

    pointAt(pane, event) {
        const box = pane.canvas.getBoundingClientRect();
        const x = Math.floor(((event.clientX - box.left) / box.width) * pane.width);
        const y = Math.floor(((event.clientY - box.top) / box.height) * pane.height);
        const format = (rgba) => (rgba ? `${rgba[0]} ${rgba[1]} ${rgba[2]} ${rgba[3]}` : "—");
        const scaled = this.source.scaled || this.result.scaled;
        this.readout.textContent =
            `x ${x}, y ${y}${scaled ? " (scaled preview)" : ""} · source RGBA ${format(this.source.pixel(x, y))}` +
            ` · result RGBA ${format(this.result.pixel(x, y))}`;
    }
}
