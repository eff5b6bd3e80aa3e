// The script's parameters. A script that declares them ("//qfjs-param"
// header lines) gets a control for each, made from its declaration: a
// slider for a number, a box for a flag, a list for choices, a colour
// field, a text field. Their values go to the run as UserParam[0], [1], ...
// in declaration order, as a host fills them. Without declarations the
// panel offers plain UserParam texts.

function element(tag, props = {}) {
    return Object.assign(document.createElement(tag), props);
}

function hex(n) {
    return Math.max(0, Math.min(255, Math.round(Number(n) || 0))).toString(16).padStart(2, "0");
}

// A declared colour's default as #rrggbb for the colour field.
function colorText(value) {
    if (typeof value === "string" && /^#[0-9a-f]{6}/i.test(value)) return value.slice(0, 7);
    if (value && typeof value === "object") return `#${hex(value.R)}${hex(value.G)}${hex(value.B)}`;
    return "#000000";
}

export class ParamsPanel {
    constructor(box, onChange) {
        this.box = box;
        this.onChange = onChange;
        this.declarations = null;
        this.readers = [];
        this.free = [""];
        this.signature = "null";
        this.renderFree();
    }

    // The declarations of the script (null: it declares none); true when
    // they changed, so that the values sent change too.
    setDeclarations(declarations) {
        const list = Array.isArray(declarations) && declarations.length > 0 ? declarations : null;
        const signature = JSON.stringify(list);
        if (signature === this.signature) return false;
        // Values the author set survive a new declaration list where the
        // parameter is still there with the same type.
        const kept = new Map();
        if (this.declarations) this.declarations.forEach((d, i) => kept.set(`${d.Name}:${d.Type}`, this.readers[i]()));
        this.signature = signature;
        this.declarations = list;
        if (list) this.renderDeclared(list, kept);
        else this.renderFree();
        return true;
    }

    values() {
        if (this.declarations) return this.readers.map((read) => read());
        const values = [...this.free];
        while (values.length > 0 && values[values.length - 1] === "") values.pop();
        return values;
    }

    renderDeclared(list, kept) {
        this.box.hidden = false;
        this.box.replaceChildren(element("h3", { textContent: "Parameters" }));
        this.readers = [];
        for (const d of list) {
            const row = element("label", { className: "param" });
            row.dataset.name = d.Name;
            row.appendChild(element("span", { className: "param-label", textContent: d.Label || d.Name, title: d.Name }));
            const previous = kept.get(`${d.Name}:${d.Type}`);
            let read;
            if (d.Type === "integer" || d.Type === "number") {
                const step = d.Step || (d.Type === "integer" ? 1 : "any");
                const bounded = Number.isFinite(d.Min) && Number.isFinite(d.Max);
                const input = element("input", { type: bounded ? "range" : "number", step, value: previous ?? d.Default ?? 0 });
                if (Number.isFinite(d.Min)) input.min = d.Min;
                if (Number.isFinite(d.Max)) input.max = d.Max;
                input.value = previous ?? d.Default ?? 0;
                const shown = element("output", { textContent: input.value });
                input.addEventListener("input", () => {
                    shown.textContent = input.value;
                    this.onChange();
                });
                row.append(input, shown);
                read = () => String(input.value);
            } else if (d.Type === "bool") {
                const input = element("input", { type: "checkbox", checked: previous !== undefined ? previous === "true" : Boolean(d.Default) });
                input.addEventListener("change", () => this.onChange());
                row.appendChild(input);
                read = () => (input.checked ? "true" : "false");
            } else if (d.Type === "choice") {
                const input = element("select");
                for (const choice of d.Choices || []) input.appendChild(element("option", { value: choice, textContent: choice }));
                input.value = previous ?? d.Default ?? "";
                input.addEventListener("change", () => this.onChange());
                row.appendChild(input);
                read = () => input.value;
            } else if (d.Type === "color") {
                // The colour field has no alpha: a declared one is kept.
                const alpha = typeof d.Default === "string" && /^#[0-9a-f]{8}$/i.test(d.Default) ? d.Default.slice(7) : "";
                const input = element("input", { type: "color", value: colorText(previous ?? d.Default) });
                input.addEventListener("input", () => this.onChange());
                row.appendChild(input);
                read = () => input.value + alpha;
            } else {
                const input = element("input", { type: "text", value: previous ?? d.Default ?? "" });
                input.addEventListener("input", () => this.onChange());
                row.appendChild(input);
                read = () => input.value;
            }
            this.readers.push(read);
            this.box.appendChild(row);
        }
    }

    renderFree() {
        this.box.hidden = false;
        this.box.replaceChildren(element("h3", { textContent: "UserParam", title: "The texts the script reads as UserParam[0], [1], ..." }));
        this.free.forEach((value, index) => {
            const row = element("label", { className: "param" });
            row.appendChild(element("span", { className: "param-label", textContent: `[${index}]` }));
            const input = element("input", { type: "text", value });
            input.addEventListener("input", () => {
                this.free[index] = input.value;
                this.onChange();
            });
            row.appendChild(input);
            this.box.appendChild(row);
        });
        const add = element("button", { textContent: "+", title: "One more parameter" });
        add.addEventListener("click", () => {
            if (this.free.length >= 256) return;
            this.free.push("");
            this.renderFree();
        });
        this.box.appendChild(add);
    }
}
