/*
 * Implements Picture, whose interface methods each log the call through core_ and forward to a
 * C++-side method that does the work. type_ decides which state is live: bitmap_ for SINGLE, the
 * top-level layers_ with current_layer_ on a canvas for LAYER, and frames_ with current_frame_ on
 * a canvas for ANIMATION; ConvertTo moves pixels from one to another. merged_ and mipmaps_ are
 * bitmaps the picture keeps and redraws on each request. Layers record their owner in picture_,
 * and removing a top-level layer goes through Layer::Detach, which calls back into ForgetLayer.
 */
#include "host/lib/picture.h"

#include <algorithm>
#include <new>

#include "host/lib/ani_frame.h"
#include "host/lib/bitmap.h"
#include "host/lib/compositing.h"
#include "host/lib/factory.h"
#include "host/lib/filters.h"
#include "host/lib/layer.h"
#include "host/lib/resample.h"

namespace qfhost {

namespace {

// The child indices that lead from a top-level list to `target`.
bool PathTo(const std::vector<Layer*>& list, const Layer* target, std::vector<int>* path) {
    // Depth-first search: each index is pushed before its subtree is tried and popped when the
    // target is not there, so on success `path` holds the route from the top level, and on failure
    // it is left as it was. Example: the second child of the first top-level layer gives {0, 1}.
    for (std::size_t i = 0; i < list.size(); ++i) {
        path->push_back(static_cast<int>(i));
        if (list[i] == target || PathTo(list[i]->children(), target, path)) return true;
        path->pop_back();
    }
    return false;
}

// Walks an index path from PathTo through another tree of the same shape; Copy uses it to find the
// copied counterpart of the current layer. Returns null for an empty path or for any index out of
// range at its level.
Layer* Follow(const std::vector<Layer*>& list, const std::vector<int>& path) {
    const std::vector<Layer*>* level = &list;
    Layer* found = nullptr;
    for (int i : path) {
        if (i < 0 || i >= static_cast<int>(level->size())) return nullptr;
        found = (*level)[static_cast<std::size_t>(i)];
        level = &found->children();
    }
    return found;
}

// A layer's own bitmap is filtered before its children's, down the whole tree.
void ForEachLayerBitmap(const std::vector<Layer*>& list, const BitmapFilter& filter) {
    for (Layer* layer : list) {
        if (layer->bitmap()) filter(*layer->bitmap());
        ForEachLayerBitmap(layer->children(), filter);
    }
}

}  // namespace

const char* PictureTypeName(PictureType type) {
    switch (type) {
        case PictureType::kSingle: return "SINGLE";
        case PictureType::kLayer: return "LAYER";
        case PictureType::kAnimation: return "ANIMATION";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

bool ParsePictureType(const std::string& word, PictureType* type) {
    if (word == "SINGLE") {
        *type = PictureType::kSingle;
    } else if (word == "LAYER") {
        *type = PictureType::kLayer;
    } else if (word == "ANIMATION") {
        *type = PictureType::kAnimation;
    } else {
        return false;
    }
    return true;
}

Picture* AsPicture(IQFPicture* picture) {
    // Null both for a null pointer and for an IQFPicture implemented by some other class.
    return dynamic_cast<Picture*>(picture);
}

Picture::Picture(ObjectKey, Factory& factory, int id, PictureType type) : core_(factory, "Picture", id), type_(type) {}

// ---------------------------------------------------------------------------
// Interface operations.

void Picture::ReservedObject0() {
    core_.Log("ReservedObject0");
}

bool Picture::Equals(IQFObject* other) {
    core_.Log("Equals", static_cast<const IQFObject*>(other));
    if (!other) return false;
    // Any other implementation of IQFObject, such as a bitmap or layer, compares unequal; pointer
    // identity short-circuits the content walk.
    const Picture* o = dynamic_cast<const Picture*>(other);
    return o && (o == this || SameContent(*o));
}

std::string Picture::Jsonize() {
    core_.Log("Jsonize");
    return ToJson().serialize();
}

std::string Picture::GetType() {
    core_.Log("GetType");
    return PictureTypeName(type_);
}

void Picture::SetType(const std::string& type) {
    core_.Log("SetType", type);
    PictureType t;
    // A word ParsePictureType does not accept leaves the picture unchanged, with nothing reported
    // to the caller.
    if (ParsePictureType(type, &t)) ConvertTo(t);
}

IQFBitmap* Picture::GetBitmap() {
    core_.Log("GetBitmap");
    return DisplayBitmap();
}

void Picture::SetBitmap(IQFBitmap* bitmap) {
    core_.Log("SetBitmap", static_cast<const IQFObject*>(bitmap));
    // A non-null bitmap that AsBitmap does not accept is ignored, rather than clearing the
    // picture's bitmap.
    if (bitmap && !AsBitmap(bitmap)) return;
    AssignBitmap(AsBitmap(bitmap));
}

int Picture::GetCanvasWidth() {
    core_.Log("GetCanvasWidth");
    return canvas_width();
}

void Picture::SetCanvasWidth(int width) {
    core_.Log("SetCanvasWidth", width);
    // Keeps the stored height; for SINGLE, SetCanvasSize refuses, so this does nothing.
    SetCanvasSize(width, canvas_height_);
}

int Picture::GetCanvasHeight() {
    core_.Log("GetCanvasHeight");
    return canvas_height();
}

void Picture::SetCanvasHeight(int height) {
    core_.Log("SetCanvasHeight", height);
    SetCanvasSize(canvas_width_, height);
}

int Picture::GetLayerCount() {
    core_.Log("GetLayerCount");
    // Top-level layers only; layers inside folders are reached through each layer's children.
    return static_cast<int>(layers_.size());
}

int Picture::GetAniFrameCount() {
    core_.Log("GetAniFrameCount");
    return static_cast<int>(frames_.size());
}

IQFLayer* Picture::GetCurrentLayer() {
    core_.Log("GetCurrentLayer");
    return CurrentLayer();
}

IQFAniFrame* Picture::GetCurrentAniFrame() {
    core_.Log("GetCurrentAniFrame");
    return CurrentFrame();
}

int Picture::GetMipmapLevel() {
    core_.Log("GetMipmapLevel");
    return MipmapLevels();
}

std::string Picture::GetPixelType() {
    core_.Log("GetPixelType");
    return PixelType();
}

IQFPicture* Picture::Duplicate() {
    core_.Log("Duplicate");
    return Copy();
}

IQFLayer* Picture::GetLayer(int index) {
    core_.Log("GetLayer", index);
    if (index < 0 || index >= static_cast<int>(layers_.size())) return nullptr;
    return layers_[static_cast<std::size_t>(index)];
}

IQFAniFrame* Picture::GetAniFrame(int index) {
    core_.Log("GetAniFrame", index);
    if (index < 0 || index >= static_cast<int>(frames_.size())) return nullptr;
    return frames_[static_cast<std::size_t>(index)];
}

bool Picture::RemoveLayer(int index) {
    core_.Log("RemoveLayer", index);
    return RemoveLayerAt(index);
}

bool Picture::InsertLayer(int index, IQFLayer* layer) {
    core_.Log("InsertLayer", index, static_cast<const IQFObject*>(layer));
    return InsertLayerAt(index, AsLayer(layer));
}

bool Picture::AddLayer(IQFLayer* layer) {
    core_.Log("AddLayer", static_cast<const IQFObject*>(layer));
    return AppendLayer(AsLayer(layer));
}

IQFLayer* Picture::GetParentLayer(IQFLayer* layer) {
    core_.Log("GetParentLayer", static_cast<const IQFObject*>(layer));
    return ParentOf(AsLayer(layer));
}

IQFPicture* Picture::ApplyFilter(const char* name, const char* settings) {
    core_.Log("ApplyFilter", name, settings);
    return Filtered(name, settings);
}

IQFBitmap* Picture::GetMipmap(int level) {
    core_.Log("GetMipmap", level);
    return Mipmap(level);
}

bool Picture::RemoveAniFrame(int index) {
    core_.Log("RemoveAniFrame", index);
    return RemoveFrameAt(index);
}

IQFAniFrame* Picture::InsertAniFrame(int index) {
    core_.Log("InsertAniFrame", index);
    return InsertFrameAt(index);
}

IQFAniFrame* Picture::AddAniFrame() {
    core_.Log("AddAniFrame");
    // Appending is inserting at index count, which AddFrame accepts as the end.
    return InsertFrameAt(static_cast<int>(frames_.size()));
}

// ---------------------------------------------------------------------------
// Type, bitmap and canvas.

void Picture::ConvertTo(PictureType type) {
    // Converting to the same type is a no-op, so nothing is rebuilt or dropped.
    if (type == type_) return;
    // Every failure path, whether an early return when the factory yields null or bad_alloc, skips
    // the assignment to type_ at the end, so the type stays unchanged.
    try {
        switch (type_) {
            case PictureType::kSingle: {
                Bitmap* image = bitmap_;
                // The bitmap object itself moves into the new layer or frame rather than a copy;
                // the canvas takes its size so the LAYER or ANIMATION canvas matches the old
                // image.
                if (type == PictureType::kLayer && image) {
                    Layer* background = factory().MakeLayer();
                    if (!background) return;
                    background->set_name("Background");
                    background->AssignBitmap(image);
                    layers_.push_back(background);
                    background->picture_ = this;
                    current_layer_ = background;
                } else if (type == PictureType::kAnimation && image) {
                    AniFrame* frame = factory().MakeAniFrame();
                    if (!frame) return;
                    frame->AssignBitmap(image);
                    frames_.push_back(frame);
                    current_frame_ = 0;
                }
                if (image) {
                    canvas_width_ = image->width();
                    canvas_height_ = image->height();
                }
                // Cleared for both targets; a SINGLE picture without a bitmap still converts, to a
                // picture with no layers or frames.
                bitmap_ = nullptr;
                break;
            }
            case PictureType::kLayer: {
                // FlattenedBitmap is null when the canvas has no usable size, so LAYER to SINGLE
                // then gives a picture without a bitmap. The canvas fields are kept for ANIMATION.
                Bitmap* flat = FlattenedBitmap();
                if (type == PictureType::kAnimation && flat) {
                    AniFrame* frame = factory().MakeAniFrame();
                    if (!frame) return;
                    frame->AssignBitmap(flat);
                    frames_.push_back(frame);
                    current_frame_ = 0;
                } else if (type == PictureType::kSingle) {
                    bitmap_ = flat;
                }
                // Done for either target, since neither SINGLE nor ANIMATION keeps a layer list.
                DropLayers();
                break;
            }
            case PictureType::kAnimation: {
                if (type == PictureType::kSingle) {
                    AniFrame* current = CurrentFrame();
                    bitmap_ = current ? current->bitmap() : nullptr;
                    if (bitmap_) {
                        canvas_width_ = bitmap_->width();
                        canvas_height_ = bitmap_->height();
                    }
                } else {
                    // Every frame becomes a layer; only the current frame's
                    // layer stays visible, so the picture looks the same.
                    std::vector<Layer*> made;
                    // Frame i becomes layer "Frame i+1" sharing its bitmap. Example: 3 frames with
                    // current_frame_ 1 give Frame 1 hidden, Frame 2 visible and Frame 3 hidden,
                    // and layers_[1] becomes current.
                    for (std::size_t i = 0; i < frames_.size(); ++i) {
                        Layer* layer = factory().MakeLayer();
                        if (!layer) return;
                        layer->set_name("Frame " + std::to_string(i + 1));
                        layer->AssignBitmap(frames_[i]->bitmap());
                        layer->set_hidden(static_cast<int>(i) != current_frame_);
                        made.push_back(layer);
                    }
                    // Layers are collected in `made` first, so a failed MakeLayer returns before
                    // layers_ or frames_ are touched.
                    layers_ = made;
                    for (Layer* layer : layers_) layer->picture_ = this;
                    current_layer_ = layers_.empty() ? nullptr
                                                     : layers_[static_cast<std::size_t>(std::clamp(
                                                           current_frame_, 0, static_cast<int>(layers_.size()) - 1))];
                }
                // The frames are dropped in both branches; the SINGLE branch has already taken the
                // current frame's bitmap.
                frames_.clear();
                current_frame_ = 0;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    type_ = type;
}

bool Picture::AssignBitmap(Bitmap* bitmap) {
    // Bitmaps from another factory are refused so that every object the picture holds belongs to
    // one factory.
    if (bitmap && &bitmap->factory() != &factory()) return false;
    switch (type_) {
        case PictureType::kSingle:
            bitmap_ = bitmap;
            if (bitmap) {
                canvas_width_ = bitmap->width();
                canvas_height_ = bitmap->height();
            }
            return true;
        case PictureType::kAnimation: {
            AniFrame* frame = CurrentFrame();
            // Without any frame there is nothing to show the bitmap, so this returns false.
            return frame && frame->AssignBitmap(bitmap);
        }
        case PictureType::kLayer: return false;
    }
    return false;
}

Bitmap* Picture::DisplayBitmap() {
    switch (type_) {
        case PictureType::kSingle: return bitmap_;
        case PictureType::kAnimation: {
            AniFrame* frame = CurrentFrame();
            return frame ? frame->bitmap() : nullptr;
        }
        case PictureType::kLayer: break;
    }
    // A LAYER picture whose canvas the host would not allocate has no merged image.
    if (!ValidSize(canvas_width_, canvas_height_)) return nullptr;
    try {
        const RgbaImage image = FlattenLayers(layers_, canvas_width_, canvas_height_);
        // merged_ is created once, at the canvas size it has then, and is refilled on each later
        // call, so the same bitmap object is returned every time.
        if (!merged_) merged_ = factory().MakeBitmap(canvas_width_, canvas_height_, PixelFormat::kRgba32, 1);
        if (!merged_) return nullptr;
        merged_->AssignRgba(image, true);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return merged_;
}

int Picture::canvas_width() const {
    // A SINGLE picture reports its bitmap's size; the stored fields serve when it has no bitmap
    // and for the other types.
    return type_ == PictureType::kSingle && bitmap_ ? bitmap_->width() : canvas_width_;
}

int Picture::canvas_height() const {
    return type_ == PictureType::kSingle && bitmap_ ? bitmap_->height() : canvas_height_;
}

bool Picture::SetCanvasSize(int width, int height) {
    if (type_ == PictureType::kSingle) return false;
    // A side that is not changed may still be 0 (a canvas that never had a
    // size); a side that is set must be one the host would allocate.
    const auto sideOk = [](int value, int old) { return value == old || (value >= 1 && value <= kMaxSide); };
    // Example: on a 0 x 0 canvas, SetCanvasWidth(100) passes because the unchanged height 0 equals
    // its old value, leaving a 100 x 0 canvas.
    if (!sideOk(width, canvas_width_) || !sideOk(height, canvas_height_)) return false;
    // The product is taken in 64 bits so two large sides cannot overflow before the area limit is
    // checked.
    if (static_cast<std::int64_t>(width) * height > kMaxArea) return false;
    canvas_width_ = width;
    canvas_height_ = height;
    return true;
}

// ---------------------------------------------------------------------------
// Layers.

bool Picture::InsertLayerAt(int index, Layer* layer) {
    // Only LAYER pictures take layers, and only from the same factory; InsertIntoLayerList decides
    // which indices it accepts.
    if (type_ != PictureType::kLayer || !layer || &layer->factory() != &factory()) return false;
    try {
        if (!InsertIntoLayerList(layers_, index, layer)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    layer->picture_ = this;
    // A layer inserted here is top-level, so it has no parent folder.
    layer->parent_ = nullptr;
    current_layer_ = layer;
    return true;
}

bool Picture::AppendLayer(Layer* layer) {
    if (!layer) return false;
    const bool alreadyHere = layer->picture_ == this;
    // The end index leaves out the layer itself when it already belongs here. Example: with 3
    // top-level layers, one of them this layer, it is inserted at 2.
    return InsertLayerAt(static_cast<int>(layers_.size()) - (alreadyHere ? 1 : 0), layer);
}

bool Picture::RemoveLayerAt(int index) {
    if (index < 0 || index >= static_cast<int>(layers_.size())) return false;
    // Detach removes the layer from layers_ through ForgetLayer.
    layers_[static_cast<std::size_t>(index)]->Detach();
    return true;
}

void Picture::ForgetLayer(Layer* layer) {
    // Erase-remove drops every occurrence. current_layer_ is not cleared here; CurrentLayer checks
    // ownership instead.
    layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end());
}

void Picture::DropLayers() {
    // Only top-level layers are told they left; folder contents keep their links to those layers.
    for (Layer* layer : layers_) layer->picture_ = nullptr;
    layers_.clear();
    current_layer_ = nullptr;
}

Layer* Picture::ParentOf(const Layer* layer) const {
    if (!layer || layer->OwningPicture() != this) return nullptr;
    // Null for a top-level layer, since InsertLayerAt clears its parent_.
    return layer->parent();
}

Layer* Picture::CurrentLayer() const {
    if (current_layer_ && current_layer_->OwningPicture() == this) return current_layer_;
    // Index 0 is the bottom, so back() is the top-most top-level layer.
    return layers_.empty() ? nullptr : layers_.back();
}

bool Picture::SetCurrentLayer(Layer* layer) {
    if (!layer || layer->OwningPicture() != this) return false;
    current_layer_ = layer;
    return true;
}

// ---------------------------------------------------------------------------
// Frames.

AniFrame* Picture::InsertFrameAt(int index) {
    return AddFrame(index, nullptr, true);
}

AniFrame* Picture::AddFrame(int index, Bitmap* bitmap, bool blankCanvas) {
    // Frames can be added only to an ANIMATION picture; index equal to the count appends.
    if (type_ != PictureType::kAnimation || index < 0 || index > static_cast<int>(frames_.size())) {
        return nullptr;
    }
    try {
        AniFrame* frame = factory().MakeAniFrame();
        if (!frame) return nullptr;
        frame->AssignBitmap(bitmap);
        // With a canvas the host would not allocate, a blank frame is left without a bitmap.
        if (blankCanvas && ValidSize(canvas_width_, canvas_height_)) {
            Bitmap* canvas = factory().MakeBitmap(canvas_width_, canvas_height_, PixelFormat::kRgba32, 1);
            if (!canvas) return nullptr;
            frame->AssignBitmap(canvas);
        }
        frames_.insert(frames_.begin() + index, frame);
        // The new frame becomes current, even when inserted before the old current frame.
        current_frame_ = index;
        return frame;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

AniFrame* Picture::AppendFrame(Bitmap* bitmap) {
    // AddFrame assigns the bitmap without a factory check, so the check is made here.
    if (bitmap && &bitmap->factory() != &factory()) return nullptr;
    return AddFrame(static_cast<int>(frames_.size()), bitmap, false);
}

bool Picture::RemoveFrameAt(int index) {
    if (index < 0 || index >= static_cast<int>(frames_.size())) return false;
    frames_.erase(frames_.begin() + index);
    // Keeps the same frame current. Example: 5 frames, current 3, removing 1 makes current 2;
    // removing 3 itself keeps index 3, now the frame that followed.
    if (index < current_frame_) --current_frame_;
    if (current_frame_ >= static_cast<int>(frames_.size())) {
        // Removing the last frame while it is current moves to the new last one, and an empty list
        // sets 0.
        current_frame_ = std::max(0, static_cast<int>(frames_.size()) - 1);
    }
    return true;
}

AniFrame* Picture::CurrentFrame() const {
    if (frames_.empty()) return nullptr;
    // Clamped so an out-of-range current_frame_ still yields a frame.
    return frames_[static_cast<std::size_t>(std::clamp(current_frame_, 0, static_cast<int>(frames_.size()) - 1))];
}

bool Picture::SetCurrentFrame(int index) {
    if (index < 0 || index >= static_cast<int>(frames_.size())) return false;
    current_frame_ = index;
    return true;
}

// ---------------------------------------------------------------------------
// Pixel type and mipmaps.

std::string Picture::PixelType() const {
    switch (type_) {
        case PictureType::kSingle: return bitmap_ ? PixelTypeName(bitmap_->format()) : "";
        // DisplayBitmap merges the layers into an RGBA32 bitmap, so that is the type a LAYER
        // picture reports.
        case PictureType::kLayer: return PixelTypeName(PixelFormat::kRgba32);
        case PictureType::kAnimation: {
            const AniFrame* frame = CurrentFrame();
            return frame && frame->bitmap() ? PixelTypeName(frame->bitmap()->format()) : "";
        }
    }
    return "";
}

void Picture::BaseSize(int* width, int* height) const {
    *width = *height = 0;
    const Bitmap* base = nullptr;
    switch (type_) {
        case PictureType::kSingle: base = bitmap_; break;
        case PictureType::kAnimation: base = CurrentFrame() ? CurrentFrame()->bitmap() : nullptr; break;
        case PictureType::kLayer:
            // LAYER uses the canvas only when it is an allocatable size, matching when
            // DisplayBitmap can produce an image.
            if (ValidSize(canvas_width_, canvas_height_)) {
                *width = canvas_width_;
                *height = canvas_height_;
            }
            return;
    }
    if (base) {
        *width = base->width();
        *height = base->height();
    }
}

int Picture::MipmapLevels() const {
    int width, height;
    BaseSize(&width, &height);
    int levels = 0;
    // Counts halvings until the longer side reaches 1. Example: 100 x 40 goes 100, 50, 25, 12, 6,
    // 3, 1, which is 6 levels; a picture with no image gives 0.
    for (int side = std::max(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

Bitmap* Picture::Mipmap(int level) {
    if (level < 0 || level > MipmapLevels()) return nullptr;
    Bitmap* base = DisplayBitmap();
    // Level 0 is the display bitmap itself, not a resampled copy.
    if (!base || level == 0) return base;
    // Example: 100 x 40 at level 6 gives 1 x 1, since 40 >> 6 is 0 and is raised to 1.
    const int width = std::max(1, base->width() >> level);
    const int height = std::max(1, base->height() >> level);
    try {
        const RgbaImage image = Resample(base->ToRgba(), width, height, ResampleMethod::kBox);
        // One cached bitmap per level, created on first use and refilled on later calls; the
        // vector grows only to the highest level asked for.
        if (mipmaps_.size() <= static_cast<std::size_t>(level)) mipmaps_.resize(static_cast<std::size_t>(level) + 1);
        Bitmap*& slot = mipmaps_[static_cast<std::size_t>(level)];
        if (!slot) slot = factory().MakeBitmap(width, height, PixelFormat::kRgba32, 1);
        if (!slot) return nullptr;
        slot->AssignRgba(image, base->has_alpha());
        return slot;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Copies, filters, comparison, description.

Bitmap* Picture::FlattenedBitmap() const {
    // Not wrapped in try: bad_alloc propagates to the caller, which for ConvertTo is caught there.
    // Each call makes a new bitmap.
    if (!ValidSize(canvas_width_, canvas_height_)) return nullptr;
    const RgbaImage image = FlattenLayers(layers_, canvas_width_, canvas_height_);
    // RGB24 is chosen when every pixel is opaque, so the bitmap keeps no alpha it does not need.
    const bool alpha = image.AnyTransparent();
    Bitmap* bitmap =
        factory().MakeBitmap(canvas_width_, canvas_height_, alpha ? PixelFormat::kRgba32 : PixelFormat::kRgb24, 1);
    if (bitmap) bitmap->AssignRgba(image, alpha);
    return bitmap;
}

Picture* Picture::Copy() const {
    try {
        // merged_ and mipmaps_ are not copied; the copy draws its own when asked.
        Picture* copy = factory().MakePicture(type_);
        if (!copy) return nullptr;
        copy->canvas_width_ = canvas_width_;
        copy->canvas_height_ = canvas_height_;
        if (bitmap_) {
            copy->bitmap_ = bitmap_->Copy();
            if (!copy->bitmap_) return nullptr;
        }
        for (const Layer* layer : layers_) {
            Layer* c = layer->Copy();
            if (!c) return nullptr;
            copy->layers_.push_back(c);
            c->picture_ = copy;
        }
        std::vector<int> path;
        // The copy's layers are new objects, so the current layer is found by its index path. If
        // it has left the tree, the copy's current_layer_ stays null and CurrentLayer falls back.
        if (current_layer_ && PathTo(layers_, current_layer_, &path)) {
            copy->current_layer_ = Follow(copy->layers_, path);
        }
        for (const AniFrame* frame : frames_) {
            AniFrame* c = frame->Copy();
            if (!c) return nullptr;
            copy->frames_.push_back(c);
        }
        copy->current_frame_ = current_frame_;
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Picture* Picture::Filtered(const char* name, const char* settings) const {
    try {
        const BitmapFilter filter = MakeFilter(name, settings);
        // The filter is built before the copy, so an unknown name or bad settings costs no copy.
        if (!filter) return nullptr;
        Picture* copy = Copy();
        if (!copy) return nullptr;
        // Only the copy's bitmaps are changed; the original picture is untouched.
        if (copy->bitmap_) filter(*copy->bitmap_);
        ForEachLayerBitmap(copy->layers_, filter);
        for (AniFrame* frame : copy->frames_) {
            if (frame->bitmap()) filter(*frame->bitmap());
        }
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool Picture::SameContent(const Picture& other) const {
    // Uses canvas_width() and canvas_height(), so a SINGLE picture compares by its bitmap's size.
    // Neither the current layer nor the current frame is compared.
    if (type_ != other.type_ || canvas_width() != other.canvas_width() || canvas_height() != other.canvas_height() ||
        layers_.size() != other.layers_.size() || frames_.size() != other.frames_.size()) {
        return false;
    }
    if ((bitmap_ == nullptr) != (other.bitmap_ == nullptr)) return false;
    // Two pictures sharing one bitmap skip the pixel comparison.
    if (bitmap_ && bitmap_ != other.bitmap_ && !bitmap_->SameContent(*other.bitmap_)) return false;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (!layers_[i]->SameContent(*other.layers_[i])) return false;
    }
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        if (!frames_[i]->SameContent(*other.frames_[i])) return false;
    }
    return true;
}

picojson::value Picture::ToJson() const {
    picojson::object o;
    o["Type"] = picojson::value("Picture");
    o["PictureType"] = picojson::value(PictureTypeName(type_));
    o["CanvasWidth"] = picojson::value(static_cast<std::int64_t>(canvas_width()));
    o["CanvasHeight"] = picojson::value(static_cast<std::int64_t>(canvas_height()));
    o["PixelType"] = picojson::value(PixelType());
    o["MipmapLevel"] = picojson::value(static_cast<std::int64_t>(MipmapLevels()));
    o["Bitmap"] = bitmap_ ? bitmap_->ToJson() : picojson::value();
    picojson::array layers;
    for (const Layer* layer : layers_) layers.push_back(layer->ToJson());
    o["Layers"] = picojson::value(layers);
    picojson::array frames;
    for (const AniFrame* frame : frames_) frames.push_back(frame->ToJson());
    o["AniFrames"] = picojson::value(frames);
    if (type_ == PictureType::kAnimation) {
        // Written only for ANIMATION, as -1 when there are no frames.
        o["CurrentAniFrame"] = picojson::value(static_cast<std::int64_t>(frames_.empty() ? -1 : current_frame_));
    }
    return picojson::value(o);
}

}  // namespace qfhost
