// What a result holds beyond its picture: the layer tree of a layered
// result (names, visibility, opacity; a click shows a layer alone) and the
// frames of an animation (each frame, and a play button that runs through
// them with their times).

function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

export class ResultPanel {
    constructor({ layers, frames, onLayer, onComposite, onFrames, showFrame }) {
        this.layersBox = layers;
        this.framesBox = frames;
        this.onLayer = onLayer;
        this.onComposite = onComposite;
        this.onFrames = onFrames;
        this.showFrame = showFrame;
        this.frameImages = [];
        this.frames = [];
        this.playing = null;
        this.runId = 0;
    }

    show(runId, picture) {
        this.stop();
        this.runId = runId;
        this.frameImages = [];
        this.renderLayers(picture && picture.layers ? picture.layers : null);
        this.renderFrames(picture && picture.frames ? picture.frames : null, picture ? picture.currentFrame : 0);
    }

    renderLayers(layers) {
        const box = this.layersBox;
        box.replaceChildren();
        box.hidden = !layers || layers.length === 0;
        if (box.hidden) return;
        box.appendChild(element("h3", "", "Layers"));
        const list = element("ul", "layer-tree");
        const composite = element("li", "layer all selected", "All layers");
        composite.dataset.path = "";
        composite.addEventListener("click", () => {
            this.select(composite);
            this.onComposite();
        });
        list.appendChild(composite);
        const add = (items, depth) => {
            // The top of the stack first, as editors list layers.
            for (const layer of [...items].reverse()) {
                const row = element("li", "layer");
                row.dataset.path = layer.path;
                row.style.paddingLeft = `${0.6 + depth * 1.2}em`;
                row.appendChild(element("span", "visibility", layer.hidden ? "hidden" : "shown"));
                row.appendChild(element("span", "layer-name", (layer.folder ? "\u{1F4C1} " : "") + (layer.name || "(no name)")));
                row.appendChild(element("span", "opacity", `${layer.opacity}%`));
                row.title = `${layer.folder ? "folder" : "bitmap layer"} at (${layer.x}, ${layer.y})` +
                    (layer.width ? `, ${layer.width} x ${layer.height}` : "") + " — click to see it alone";
                row.addEventListener("click", () => {
                    this.select(row);
                    this.onLayer(layer.path);
                });
                list.appendChild(row);
                add(layer.children || [], depth + 1);
            }
        };
        add(layers, 0);
        box.appendChild(list);
    }

    select(row) {
        for (const other of this.layersBox.querySelectorAll(".layer")) other.classList.toggle("selected", other === row);
    }

    renderFrames(frames, current) {
        const box = this.framesBox;
        box.replaceChildren();
        this.frames = frames || [];
        box.hidden = this.frames.length === 0;
        if (box.hidden) return;
        box.appendChild(element("h3", "", `Frames (${this.frames.length})`));
        const play = element("button", "play", "Play");
        play.id = "play-frames";
        play.addEventListener("click", () => (this.playing ? this.stop() : this.play()));
        box.appendChild(play);
        const strip = element("div", "frame-strip");
        this.frames.forEach((frame, index) => {
            const button = element("button", "frame" + (index === current ? " selected" : ""), String(index + 1));
            button.title = `frame ${index + 1}: ${Math.round(frame.ms)} ms`;
            button.addEventListener("click", () => {
                this.stop();
                this.goTo(index);
            });
            strip.appendChild(button);
        });
        box.appendChild(strip);
        this.playButton = play;
    }

    // A frame image arrived (they are asked for all at once).
    frameImage(image) {
        if (image.runId !== (this.runId >>> 0)) return;
        this.frameImages[image.tag] = image;
        if (this.waitingFor === image.tag) {
            this.waitingFor = undefined;
            this.goTo(image.tag);
        }
    }

    goTo(index) {
        for (const [i, button] of this.framesBox.querySelectorAll(".frame").entries()) {
            button.classList.toggle("selected", i === index);
        }
        this.currentIndex = index;
        const image = this.frameImages[index];
        if (image) {
            this.showFrame(image);
            return true;
        }
        this.waitingFor = index;
        if (!this.asked) {
            this.asked = true;
            this.onFrames(this.runId);
        }
        return false;
    }

    play() {
        this.playButton.textContent = "Pause";
        let index = this.currentIndex === undefined ? 0 : this.currentIndex;
        const next = () => {
            const shown = this.goTo(index);
            const ms = shown ? Math.max(this.frames[index].ms, 20) : 50;
            if (shown) index = (index + 1) % this.frames.length;
            this.playing = setTimeout(next, ms);
        };
        next();
    }

    stop() {
        if (this.playing) clearTimeout(this.playing);
        this.playing = null;
        this.asked = false;
        if (this.playButton) this.playButton.textContent = "Play";
    }
}
