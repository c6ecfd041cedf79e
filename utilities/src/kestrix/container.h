// Container files: effect script made only of CreateFx lines, one per layer, that place
// several effects at their positions.
#pragma once

#include <string>
#include <string_view>

class TEditor;

// One line per layer in list order: CreateFx{spec="<name>.lua",x=%.2f,y=%.2f,layer=0};
// each ending in a line feed; empty without layers. The spec is an escaped string
// literal, so that any name reads back as it was.
std::string ContainerText(TEditor& editor);

// Writes the container (replacing the file as a whole), then saves every layer and
// remembers the path. When the container cannot be written nothing else is saved and
// "Couldn't save container file [%s]" is reported.
bool SaveContainer(TEditor& editor, const std::string& path);

// Runs a container's text (every byte of it) in a throw-away script state and records
// one "Add Layer" per CreateFx call for `folder`/spec at the call's x and y. False when
// the text did not compile or failed while running (its error goes to the output pane,
// naming `path`; the layers placed before the failure stay) or when a layer's file did
// not load: such a container must not be saved over.
bool RunContainer(TEditor& editor, std::string_view text, const std::string& folder, const std::string& path);
