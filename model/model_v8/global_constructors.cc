// Global functions that make bitmaps, pictures and layers and read and write
// picture files. Each converts its arguments, asks the host factory, and
// wraps what the host returns; formats and pixels are the host's business.
#include <cstdint>
#include <string>

#include "engine/binding/arguments.h"
#include "engine/binding/class_builder.h"
#include "model/model_v8/classes_v8.h"
#include "model/model_v8/host_wrap.h"

namespace qfjsbinding {

namespace {

// Width, height, bit count and the optional extra (0 when absent), from the
// first arguments.
struct BitmapArguments {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitCount = 0;
    std::int32_t extra = 0;
};

bool ReadBitmapArguments(const FunctionCallbackInfo<Value>& info, bool bitCountOptional, BitmapArguments* out) {
    Args args(info);
    if (!args.Int32(&out->width).Int32(&out->height).ok()) return false;
    if (info.Length() >= 3) {
        if (!args.Int32(&out->bitCount).ok()) return false;
    } else if (bitCountOptional) {
        out->bitCount = 32;
    }
    return info.Length() < 4 || args.Int32(&out->extra).ok();
}

// A new layer of the given type and name; the bitmap (if any) is set last.
void ReturnNewLayer(const FunctionCallbackInfo<Value>& info, IQFJSFactory* factory, const char* type, const char* name,
                    IQFBitmap* bitmap) {
    IQFLayer* layer = factory->CreateLayer();
    if (!layer) {
        info.GetReturnValue().SetNull();
        return;
    }
    layer->SetType(type);
    layer->SetName(name);
    if (bitmap) layer->SetBitmap(bitmap);
    ReturnWrapper(info, ContextOf(info.GetIsolate())->layerTemplate, layer);
}

void GlobalFunc_CreateBitmap(const FunctionCallbackInfo<Value>& info) {
    IQFJSFactory* factory = ContextOf(info.GetIsolate())->factory;
    if (!factory || info.Length() < 3) {
        info.GetReturnValue().SetNull();
        return;
    }
    BitmapArguments args;
    if (!ReadBitmapArguments(info, false, &args)) return;
    ReturnWrapperOrNull(info, ContextOf(info.GetIsolate())->bitmapTemplate,
                        factory->CreateBitmap(args.width, args.height, args.bitCount, args.extra));
}

void GlobalFunc_CreatePicture(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = ContextOf(info.GetIsolate());
    IQFJSFactory* factory = context->factory;
    const int count = info.Length();
    if (!factory || count == 2) {
        info.GetReturnValue().SetNull();
        return;
    }
    IQFBitmap* bitmap = nullptr;
    if (count == 0) {
        bitmap = factory->CreateBitmap(1, 1, 24, 0);
    } else if (count == 1) {
        IQFBitmap* source = nullptr;
        if (!Args(info).Instance(ClassOf(info, &TJSFilterContext::bitmapTemplate), &source).OrNull()) return;
        // The picture gets its own copy: later changes to the script's
        // bitmap do not reach it.
        bitmap = source->Duplicate();
    } else {
        BitmapArguments args;
        if (!ReadBitmapArguments(info, false, &args)) return;
        bitmap = factory->CreateBitmap(args.width, args.height, args.bitCount, args.extra);
    }
    if (!bitmap) {
        info.GetReturnValue().SetNull();
        return;
    }
    ReturnWrapperOrNull(info, context->pictureTemplate, factory->CreatePicture(bitmap));
}

void GlobalFunc_CreateBitmapLayer(const FunctionCallbackInfo<Value>& info) {
    IQFJSFactory* factory = ContextOf(info.GetIsolate())->factory;
    if (!factory || info.Length() < 2) {
        info.GetReturnValue().SetNull();
        return;
    }
    BitmapArguments args;
    if (!ReadBitmapArguments(info, true, &args)) return;
    // Bitmap layers are 8-bit index colour or 32-bit; 24 is taken as 32.
    if (args.bitCount == 24) args.bitCount = 32;
    if (args.bitCount != 8 && args.bitCount != 32) {
        info.GetReturnValue().SetNull();
        return;
    }
    IQFBitmap* bitmap = factory->CreateBitmap(args.width, args.height, args.bitCount, args.extra);
    if (!bitmap) {
        info.GetReturnValue().SetNull();
        return;
    }
    ReturnNewLayer(info, factory, "BITMAP", "Bitmap", bitmap);
}

void GlobalFunc_CreateFolderLayer(const FunctionCallbackInfo<Value>& info) {
    IQFJSFactory* factory = ContextOf(info.GetIsolate())->factory;
    if (!factory) {
        info.GetReturnValue().SetNull();
        return;
    }
    ReturnNewLayer(info, factory, "FOLDER", "Folder", nullptr);
}

void GlobalFunc_CreateLayerFromBitmap(const FunctionCallbackInfo<Value>& info) {
    IQFJSFactory* factory = ContextOf(info.GetIsolate())->factory;
    IQFBitmap* source = nullptr;
    if (!Args(info, 1, factory != nullptr)
             .Instance(ClassOf(info, &TJSFilterContext::bitmapTemplate), &source)
             .OrNull()) {
        return;
    }
    IQFBitmap* copy = source->Duplicate();
    if (!copy) {
        info.GetReturnValue().SetNull();
        return;
    }
    ReturnNewLayer(info, factory, "BITMAP", "Bitmap", copy);
}

void GlobalFunc_LoadPicture(const FunctionCallbackInfo<Value>& info) {
    IQFJSFactory* factory = ContextOf(info.GetIsolate())->factory;
    std::string path;
    std::string options;
    if (!Args(info, 1, factory != nullptr).HostText(&path).OptionalJson(&options).OrNull()) return;
    ReturnWrapperOrNull(info, ClassOf(info, &TJSFilterContext::pictureTemplate),
                        factory->LoadPicture(path.c_str(), options.c_str()));
}

void GlobalFunc_SavePicture(const FunctionCallbackInfo<Value>& info) {
    TJSFilterContext* context = ContextOf(info.GetIsolate());
    IQFJSFactory* factory = context->factory;
    Args args(info, 2, factory != nullptr);
    Local<v8::Object> target;
    if (!args.Object(&target).OrFalse()) return;
    IQFBitmap* bitmap = nullptr;
    IQFPicture* picture = nullptr;
    if (IsInstance(context->bitmapTemplate, target)) {
        bitmap = static_cast<IQFBitmap*>(target->GetAlignedPointerFromInternalField(kNativeField));
        if (!bitmap) {
            info.GetReturnValue().Set(false);
            return;
        }
    } else if (IsInstance(context->pictureTemplate, target)) {
        picture = static_cast<IQFPicture*>(target->GetAlignedPointerFromInternalField(kNativeField));
    } else {
        info.GetReturnValue().Set(false);
        return;
    }
    // Path and options are converted before the host is asked for anything:
    // a conversion that throws must not leave a new host picture behind.
    std::string path;
    std::string options;
    if (!args.HostText(&path).OptionalJson(&options).OrFalse()) return;
    // A bitmap is saved through a new picture made over it (not a copy), at
    // every call; a null picture is the host's to refuse.
    if (bitmap) picture = factory->CreatePicture(bitmap);
    info.GetReturnValue().Set(factory->SavePicture(picture, path.c_str(), options.c_str()));
}

}  // namespace

void InstallConstructorFunctions(Isolate* isolate, Local<v8::ObjectTemplate> global) {
    static constexpr MethodRow kFunctions[] = {
        Method<GlobalFunc_CreatePicture>("CreatePicture"),
        Method<GlobalFunc_CreateBitmap>("CreateBitmap"),
        Method<GlobalFunc_CreateBitmapLayer>("CreateBitmapLayer"),
        Method<GlobalFunc_CreateFolderLayer>("CreateFolderLayer"),
        Method<GlobalFunc_CreateLayerFromBitmap>("CreateLayerFromBitmap"),
        LongMethod<GlobalFunc_LoadPicture>("LoadPicture"),
        LongMethod<GlobalFunc_SavePicture>("SavePicture"),
    };
    InstallGlobals(isolate, global, {}, kFunctions);
}

}  // namespace qfjsbinding
