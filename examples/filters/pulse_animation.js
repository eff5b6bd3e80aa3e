//qfjs:Pulse: makes an animation of the picture that fades to dark and back
//qfjs:(parameter 1: frames, 2 to 60, default 8; parameter 2: milliseconds a frame, default 100).
//qfjs(de_de):Pulsieren: macht aus dem Bild eine Animation, die dunkel wird und zurück
//qfjs(de_de):(Parameter 1: Bilder, 2 bis 60, Standard 8; Parameter 2: Millisekunden je Bild, Standard 100).
SetVersion(8);

/** @param {number} index @param {number} fallback @param {number} low @param {number} high */
function Parameter(index, fallback, low, high) {
    var value = parseInt(UserParam[index] || "", 10);
    return isNaN(value) ? fallback : Math.min(high, Math.max(low, value));
}

var count = Parameter(0, 8, 2, 60);
var milliseconds = Parameter(1, 100, 10, 60000);

// What the picture shows: a layered picture's merged view, an animation's
// current frame, or the bitmap of a picture without layers.
var shown = SourcePicture.Bitmap;
var source = shown !== null ? shown.GetImageData() : null;
if (shown === null || source === null) {
    ErrorMessage = "The picture has no bitmap to animate.";
    Result = 1;
    Quit();
}

// A new picture of the same size becomes an animation whose frames are
// made by AddAniFrame (each a transparent bitmap as large as the canvas);
// the frame that the type change made from the picture's bitmap goes.
var animation = CreatePicture(shown.Width, shown.Height, 32);
if (animation === null) {
    ErrorMessage = "The host could not make a picture for the animation.";
    Result = 1;
    Quit();
}
animation.Type = "ANIMATION";
for (var f = 0; f < count; f++) {
    var frame = animation.AddAniFrame();
    var pixels = frame !== null ? frame.Bitmap : null;
    if (frame === null || pixels === null) continue;
    // Brightness runs from 100 % down to 35 % at the middle frame and back.
    var level = 0.675 + 0.325 * Math.cos(2 * Math.PI * f / count);
    var image = { width: source.width, height: source.height, data: new Uint8ClampedArray(source.data) };
    for (var p = 0; p < image.data.length; p += 4) {
        image.data[p] = image.data[p] * level;
        image.data[p + 1] = image.data[p + 1] * level;
        image.data[p + 2] = image.data[p + 2] * level;
    }
    pixels.PutImageData(image);
    frame.Type = 0;  // the time as a fraction of seconds
    frame.TimeSecNumerator = milliseconds;
    frame.TimeSecDenominator = 1000;
    SetProgress(f + 1, count);
}
animation.RemoveAniFrame(0);
ResultPicture = animation;
