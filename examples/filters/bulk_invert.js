//qfjs:Invert (fast): turns every colour of the picture into its complement
//qfjs:through GetImageData and PutImageData, this engine's bulk pixel access
//qfjs:(255 - value per red, green and blue channel; alpha is kept).
//qfjs(de_de):Invertieren (schnell): ersetzt jede Farbe des Bildes durch ihr Komplement
//qfjs(de_de):über GetImageData und PutImageData, den Block-Pixelzugriff dieser Engine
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

// ResultPicture starts as a copy of the source picture; the host saves
// whatever ResultPicture holds when the script ends.
var bitmaps = PixelBitmaps(ResultPicture);
if (bitmaps.length === 0) {
    ErrorMessage = "The picture has no bitmap to invert.";
    Result = 1;
}
for (var b = 0; b < bitmaps.length; b++) {
    var bitmap = bitmaps[b];
    if (bitmap.IsIndexColor) {
        // Index colour: the pixels are palette indices, which PutImageData
        // does not write; inverting the palette inverts every pixel at once.
        for (var i = 0; i < bitmap.PaletteCount; i++) {
            var entry = bitmap.GetPaletteEntry(i);
            bitmap.SetPaletteEntry(i, 255 - entry.R, 255 - entry.G, 255 - entry.B);
        }
        continue;
    }
    // One call reads the whole bitmap as RGBA bytes, rows top to bottom
    // (null only for a bitmap without pixels); the loop runs in plain
    // JavaScript over a typed array, and one call writes the result back.
    var image = bitmap.GetImageData();
    if (image === null) continue;
    var data = image.data;
    for (var p = 0; p < data.length; p += 4) {
        data[p] = 255 - data[p];
        data[p + 1] = 255 - data[p + 1];
        data[p + 2] = 255 - data[p + 2];
        // data[p + 3] is the alpha: kept as it is.
    }
    bitmap.PutImageData(image);
    SetProgress(b + 1, bitmaps.length);
}
