//qfjs:Posterize: limits every colour channel to a few evenly spaced levels
//qfjs(de_de):Tontrennung: beschränkt jeden Farbkanal auf wenige gleichmäßige Stufen
//qfjs-param levels integer 2..16 = 4 : Levels per channel
//qfjs-param(de_de) levels : Stufen je Kanal
//qfjs-param keepAlpha bool = true : Keep transparency
//qfjs-param(de_de) keepAlpha : Transparenz behalten
SetVersion(8);

// The "//qfjs-param" lines declare the parameters (an extension of this
// engine): QuillFrame can build a dialog from them, `qfjs --describe` lists
// them, `qfjs --set levels=8` sets one by name, and Params gives them typed,
// with the default when none is given and the value kept inside 2..16.
var levels = Params.levels;
var keepAlpha = Params.keepAlpha;

var bitmap = ResultPicture.Bitmap;
var image = bitmap !== null && !bitmap.IsIndexColor ? bitmap.GetImageData() : null;
if (bitmap === null || image === null) {
    ErrorMessage = "Posterize needs a picture with direct colours (not a palette)";
    Result = 1;
} else {
    var step = 255 / (levels - 1);
    var data = image.data;
    var last = keepAlpha ? 3 : 4;
    var row = image.width * 4;
    for (var y = 0; y < image.height; y++) {
        for (var p = y * row; p < (y + 1) * row; p += 4) {
            for (var c = 0; c < last; c++) {
                data[p + c] = Math.round(data[p + c] / step) * step;  // the array rounds
            }
        }
        SetProgress(y + 1, image.height);
    }
    bitmap.PutImageData(image);
    // Shown where the host shows console output (qfjs: standard output).
    console.log("posterize:", image.width + "x" + image.height, "to", levels, "levels per channel");
}
