// Builds the studio's page into the build tree:
//   node build.mjs WEB_SOURCE_FOLDER OUTPUT_FOLDER QUILLFRAME_D_TS
// The packages come from OUTPUT_FOLDER/node_modules (npm ci from the
// committed lock file, run by the build before this). Writes
//   OUTPUT/dist/index.html, studio.css  copied
//   OUTPUT/dist/studio.js               the page's code with CodeMirror and
//                                       the script API, bundled by esbuild
//   OUTPUT/dist/licenses.txt            the licences of the bundled packages
//   OUTPUT/studio_assets.cc             the three embedded into qfjs
import { createHash } from "node:crypto";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

import { apiFromDts } from "./api_from_dts.mjs";

const [webFolder, outFolder, dtsPath] = process.argv.slice(2);
if (!webFolder || !outFolder || !dtsPath) {
    console.error("usage: node build.mjs WEB_SOURCE_FOLDER OUTPUT_FOLDER QUILLFRAME_D_TS");
    process.exit(2);
}
const require = createRequire(path.join(path.resolve(outFolder), "package.json"));
const esbuild = require("esbuild");
const ts = require("typescript");

const dist = path.join(outFolder, "dist");
fs.mkdirSync(dist, { recursive: true });

const api = apiFromDts(ts, fs.readFileSync(dtsPath, "utf8"), path.basename(dtsPath));
const classCount = Object.keys(api.types).length;
if (api.globals.length === 0 || classCount === 0) {
    console.error(`build.mjs: no declarations found in ${dtsPath}`);
    process.exit(1);
}
const apiPath = path.join(outFolder, "api.json");
fs.writeFileSync(apiPath, JSON.stringify(api));

// `import api from "qfjs-api"` in the page's code is the generated file.
const apiModule = {
    name: "qfjs-api",
    setup(build) {
        build.onResolve({ filter: /^qfjs-api$/ }, () => ({ path: path.resolve(apiPath) }));
    },
};

const bundled = await esbuild.build({
    entryPoints: [path.join(webFolder, "src", "main.js")],
    bundle: true,
    minify: true,
    format: "iife",
    target: ["chrome100", "firefox100", "safari15"],
    outfile: path.join(dist, "studio.js"),
    nodePaths: [path.join(path.resolve(outFolder), "node_modules")],
    plugins: [apiModule],
    legalComments: "none",
    metafile: true,
    logLevel: "warning",
});

// The licences of the packages the bundle holds (their notices must travel
// with every copy), served beside the page.
const packages = new Map();
for (const input of Object.keys(bundled.metafile.inputs)) {
    const match = /node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(input.replace(/\\/g, "/"));
    if (!match) continue;
    const folder = path.join(outFolder, "node_modules", match[1]);
    if (packages.has(match[1]) || !fs.existsSync(folder)) continue;
    const meta = JSON.parse(fs.readFileSync(path.join(folder, "package.json"), "utf8"));
    const licenceFile = fs.readdirSync(folder).find((f) => /^(licen[cs]e|copying)(\.|$)/i.test(f));
    const text = licenceFile ? fs.readFileSync(path.join(folder, licenceFile), "utf8").trim() : `License: ${meta.license}`;
    packages.set(match[1], `${meta.name} ${meta.version} (${meta.license})\n\n${text}\n`);
}
if (packages.size === 0) {
    console.error("build.mjs: the bundle holds no packages; was npm ci run?");
    process.exit(1);
}
fs.writeFileSync(path.join(dist, "licenses.txt"),
    "qfjs studio's page contains these packages from the npm registry:\n\n" +
    [...packages.keys()].sort().map((name) => packages.get(name)).join("\n" + "-".repeat(72) + "\n\n"));
for (const file of ["index.html", "studio.css"]) {
    fs.copyFileSync(path.join(webFolder, file), path.join(dist, file));
}

// The files go into qfjs's read-only data with the assembler's .incbin; the
// hashes make the generated source change whenever a file does (a compiler
// cache looks at the source, not at the files it includes this way).
const assets = [
    ["/index.html", "index.html", "text/html; charset=utf-8"],
    ["/studio.js", "studio.js", "text/javascript; charset=utf-8"],
    ["/studio.css", "studio.css", "text/css; charset=utf-8"],
    ["/licenses.txt", "licenses.txt", "text/plain; charset=utf-8"],
];
const quote = (text) => text.replace(/\\/g, "\\\\").replace(/"/g, '\\"');
let assembly = "";
let declarations = "";
let table = "";
let hashes = "";
assets.forEach(([urlPath, file, type], i) => {
    const absolute = path.resolve(dist, file);
    const symbol = `qfjs_studio_asset_${i}`;
    const sha = createHash("sha256").update(fs.readFileSync(absolute)).digest("hex");
    hashes += `//   ${file} ${sha}\n`;
    assembly += `    .balign 16\n    .global ${symbol}\n    .hidden ${symbol}\n${symbol}:\n` +
        `    .incbin "${quote(absolute)}"\n    .global ${symbol}_end\n    .hidden ${symbol}_end\n${symbol}_end:\n` +
        `    .byte 0\n`;
    declarations += `extern "C" const char ${symbol}[];\nextern "C" const char ${symbol}_end[];\n`;
    table += `    {"${urlPath}", "${type}", std::string_view(${symbol}, static_cast<std::size_t>(${symbol}_end - ${symbol}))},\n`;
});
const source = `// Generated by host/studio/web/build.mjs: the studio page's files.
// Content hashes:
${hashes}#include <cstddef>

#include "host/studio/studio_assets.h"

asm(R"(
    .section .rodata
${assembly}    .previous
)");

${declarations}
namespace qfjs_studio {

namespace {

const StudioAsset kAssets[] = {
${table}};

}  // namespace

const StudioAsset* FindStudioAsset(std::string_view path) {
    for (const StudioAsset& asset : kAssets) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}

}  // namespace qfjs_studio
`;
const target = path.join(outFolder, "studio_assets.cc");
fs.writeFileSync(target, source);
console.log(`build.mjs: studio page bundled (${packages.size} packages; ${api.globals.length} globals and ` +
    `${classCount} classes for completion)`);
