// What each object model gives the engine: the functions that put its classes
// (and global functions) on the global template before a script context
// exists, and its ready-made global objects into the new script context.
//
// The models define them (model/model_v7/register_v7.cc,
// model/model_v8/register_v8.cc); the engine calls them only through its
// table of registrars (engine/model_registrars.h), in the order version 7,
// then version 8, in every execution whatever version the script selects.
#ifndef QFJS_ENGINE_CONTEXT_MODEL_REGISTRATION_H
#define QFJS_ENGINE_CONTEXT_MODEL_REGISTRATION_H

#include <v8.h>

namespace qfjsbinding {

struct TJSFilterContext;

// Version 7: creates the five class templates (Image, Layer, Pixel,
// PaletteEntry, Color) and keeps them in the context; the global template
// itself is not changed.
void RegisterV7Classes(v8::Local<v8::ObjectTemplate> global, TJSFilterContext* context);

// Sets the global "Image" in the entered script context. False when the
// engine could not make the object (an exception or termination is pending).
bool RegisterV7ContextData(v8::Local<v8::ObjectTemplate> global, v8::Local<v8::Context> scriptContext,
                           TJSFilterContext* context);

// Version 8: puts the global functions on the global template, then creates
// the eight class templates and keeps them in the context.
void RegisterV8Classes(v8::Local<v8::ObjectTemplate> global, TJSFilterContext* context);

// Sets "System", "Path", "Document", "SourcePicture" and "ResultPicture" in
// the entered script context, asking the factory for the document and the
// pictures. False when the engine could not make an object (an exception or
// termination is pending).
bool RegisterV8ContextData(TJSFilterContext* context);

}  // namespace qfjsbinding

#endif
