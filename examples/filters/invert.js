//qfjs:Invert: turns every colour of the picture into its complement
//qfjs:(255 - value per red, green and blue channel; alpha is kept).
//qfjs(de_de):Invertieren: ersetzt jede Farbe des Bildes durch ihr Komplement
//qfjs(de_de):(255 - Wert je Rot-, Grün- und Blaukanal; Alpha bleibt).
SetVersion(8);

// The bitmaps that hold the picture's pixels: one for a picture without
// layers, one per bitmap layer of a layered picture (also inside folders),
// one per frame of an animation. A layered picture's own Bitmap is only its
// merged view, drawn again at every read, so changing it would change
// nothing that is saved.
/** @param {Picture} picture @returns {Bitmap[]} */
function PixelBitmaps(picture) {
    /** @type {Bitmap[]} */
    var found = [];
    /** @param {Layer | null} layer */
    function visit(layer) {
        if (layer === null) return;
        if (layer.IsFolder) {
            for (var c = 0; c < layer.ChildCount; c++) visit(layer.GetChild(c));
        } else if (layer.Bitmap !== null) {
            found.push(layer.Bitmap);
        }
    }
    if (picture.IsLayer) {
        for (var l = 0, layers = picture.LayerCount || 0; l < layers; l++) visit(picture.GetLayer(l));
    } else if (picture.IsAnimation) {
        for (var f = 0, frames = picture.AniFrameCount || 0; f < frames; f++) {
            var frame = picture.GetAniFrame(f);
            if (frame !== null && frame.Bitmap !== null) found.push(frame.Bitmap);
        }
    } else if (picture.Bitmap !== null) {
        found.push(picture.Bitmap);
    }
    return found;
}

// Index colour: inverting the palette inverts every pixel at once and keeps
// the picture's colours exact.
/** @param {Bitmap} bitmap */
function InvertPalette(bitmap) {
    for (var i = 0; i < bitmap.PaletteCount; i++) {
        var entry = bitmap.GetPaletteEntry(i);
        bitmap.SetPaletteEntry(i, 255 - entry.R, 255 - entry.G, 255 - entry.B);
    }
}

// The pixels of a direct-colour bitmap, row by row; returns the rows done
// so far. The loop lives in a function: its variables are then the
// function's own, which the engine keeps in registers, where variables of
// the script's top level are properties of the global object.
/** @param {Bitmap} bitmap @param {number} done @param {number} rows @returns {number} */
function InvertPixels(bitmap, done, rows) {
    var width = bitmap.Width, height = bitmap.Height;
    for (var y = 0; y < height; y++) {
        for (var x = 0; x < width; x++) {
            bitmap.SetPixel(x, y, 255 - bitmap.GetPixelR(x, y), 255 - bitmap.GetPixelG(x, y),
                            255 - bitmap.GetPixelB(x, y));
        }
        SetProgress(++done, rows);
    }
    return done;
}

// ResultPicture starts as a copy of the source picture; the host saves
// whatever ResultPicture holds when the script ends.
var bitmaps = PixelBitmaps(ResultPicture);
if (bitmaps.length === 0) {
    ErrorMessage = "The picture has no bitmap to invert.";
    Result = 1;
}
var rows = 0, done = 0;
for (var b = 0; b < bitmaps.length; b++) rows += bitmaps[b].IsIndexColor ? 1 : bitmaps[b].Height;
for (var b = 0; b < bitmaps.length; b++) {
    var bitmap = bitmaps[b];
    if (bitmap.IsIndexColor) {
        InvertPalette(bitmap);
        SetProgress(++done, rows);
        continue;
    }
    done = InvertPixels(bitmap, done, rows);
}
