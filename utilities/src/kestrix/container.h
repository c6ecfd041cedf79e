// Container files: effect script made only of CreateFx lines, one per layer, that place
// several effects at their positions.
#pragma once

#include <string>
#include <string_view>

class TEditor;

// One line per layer in list order: CreateFx{spec="<file>",x=%.2f,y=%.2f,layer=%d};
// each ending in a line feed; empty without layers. The entry name is the layer's file
// relative to the folder of the container at `path`, as an escaped string literal, and
// the layer field is the one the layer's own container line gave (0 for any other
// layer). False, with *reason naming the layer, when a layer's file cannot be named so.
bool ContainerText(TEditor& editor, const std::string& path, std::string* text, std::string* reason);

// Writes the container (replacing the file as a whole), then saves every layer and
// remembers the path. When the container cannot be written, or a layer's file cannot be
// named in it, nothing is written or saved and "Couldn't save container file [%s]" is
// reported with the reason.
bool SaveContainer(TEditor& editor, const std::string& path);

// Saving the container at `path` would replace a file that names other layer files (or
// the same ones in another order), or one that is no container: the question to ask
// first, naming the file, how many layers it names and will then hold, and what changes
// ("1 layer added", "2 layers removed", "the order changed"). Empty when the file is not
// there or names exactly the open layers' files.
std::string ContainerReplaceQuestion(TEditor& editor, const std::string& path);

// Why the container at `path`, holding `text`, cannot be loaded: a container it names, or
// it itself, names itself or nests too deep, it would load more than kMaxOpenLayers
// layers, (with failuresToo) a container in it does not compile or fails while running,
// or the check's time ran out before its layers were counted. Empty when it can.
std::string ContainerProblem(const std::string& path, const std::string& text, bool failuresToo);

// Runs a container's text (every byte of it) in a throw-away script state whose gParent
// is the preview's root and records one "Add Layer" per CreateFx call for the file its
// entry names (relative to `folder`) at the call's x and y. False when the text did not
// compile or failed while running (its error goes to the output pane, naming `path`;
// the layers placed before the failure stay) or when a layer's file did not load: such a
// container must not be saved over.
bool RunContainer(TEditor& editor, std::string_view text, const std::string& folder, const std::string& path);
