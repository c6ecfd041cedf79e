// Container files: effect script made only of CreateFx lines, one per layer, that place
// several effects at their positions.
#pragma once

#include <string>

class TEditor;

// One line per layer in list order: CreateFx{spec="<name>.lua",x=%.2f,y=%.2f,layer=0};
// each ending in a line feed; empty without layers.
std::string ContainerText(TEditor& editor);

// Writes the container (replacing the file as a whole), then saves every layer and
// remembers the path. When the container cannot be written nothing else is saved and
// "Couldn't save container file [%s]" is reported.
bool SaveContainer(TEditor& editor, const std::string& path);

// Runs a container's text in a throw-away script state whose CreateFx records one
// "Add Layer" per call for `folder`/spec at the call's x and y.
void RunContainer(TEditor& editor, const std::string& text, const std::string& folder);
