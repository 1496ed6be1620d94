// The look a clip records (IPP2's CDL and creative 3D LUT) in what zanread
// shows. The plug-in applies it on integer samples only: half floats are
// scene-linear, and take none. So a display-referred picture (a contact
// sheet, a proxy movie, a still through --display/--view) of a clip that
// records a look is decoded on 16-bit REDWideGamutRGB/Log3G10, where the
// look applies as shot, unless the user chose the pixel type; with --set
// Look=None it is not, and shows as developed. Clips without a look decode
// as before.
#pragma once

#include "CommandLine.h"
#include "Description.h"
#include "PluginHost.h"

#include <ZanMovie/MovieIO.h>

#include <memory>
#include <string>

namespace zanread {

// 16-bit interleaved REDWideGamutRGB/Log3G10.
Settings lookSourceDefaults();

// Whether reader's frames carry a look to apply: the plug-in labels its
// description with one ("RED/Decode/Look") and its Look is not "None".
bool showsALook(const ZanMovie::MovieReader& reader);

// reader, or, when its frames carry a look that its pixel type cannot show
// and the user chose no pixel type, a reader opened anew with defaults
// followed by lookSourceDefaults(); settings become that reader's, for the
// command's other readers.
std::unique_ptr<ZanMovie::MovieReader>
readerShowingLook(std::unique_ptr<ZanMovie::MovieReader> reader, const Invocation& invocation,
                  const PluginSession& plugin, const std::string& clip, Settings defaults,
                  Settings& settings);

// What info reports of the look: "applied" ("AsShot" or "None"), "cdl" (its
// ten numbers) and "creativeLut" (the file name), null where none applied,
// as a decode on lookSourceDefaults() with the user's settings labels it;
// null altogether for a clip without a look whose Look was not set.
Json describeLook(const Invocation& invocation, const PluginSession& plugin,
                  const std::string& clip);

} // namespace zanread
