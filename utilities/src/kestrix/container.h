// Container files: effect script made only of CreateFx lines, one per layer, that place
// several effects at their positions.
#pragma once

#include <string>
#include <string_view>

struct TCheckedContainer;

class TEditor;

// One line per layer in list order: CreateFx{spec="<file>",x=%.2f,y=%.2f,layer=%d};
// each ending in a line feed; empty without layers. The entry name is the layer's file
// relative to the folder of the container at `path`, as an escaped string literal, and
// the layer fields are the numbers the layers' own container lines gave, changed where
// they fall along the list (ContainerLayerNumbers), so that a game stacks the effects as
// the list shows them. False, with *reason naming the layer, when a layer's file cannot
// be named so.
bool ContainerText(TEditor& editor, const std::string& path, std::string* text, std::string* reason);

// Writes the container (replacing the file as a whole), then saves every layer and
// remembers the path; the Output pane names the layers whose numbers it changed. When the container cannot be written, or a layer's file cannot be
// named in it, nothing is written or saved and "Couldn't save container file [%s]" is
// reported with the reason.
bool SaveContainer(TEditor& editor, const std::string& path);

// Why SaveContainer could not write the container at `path`: a layer that cannot be
// named in it (one of that very file among them), or a file the save could not write
// (write-protected, say). Empty when it can.
std::string ContainerSaveProblem(TEditor& editor, const std::string& path);

// Save Container (onto the container's own file) and, with saveAs, Save Container As,
// once the file is chosen: what SaveContainer would refuse is refused at once, with the
// reason, before any question; a file whose list of layers would change is asked about
// (ContainerReplaceQuestion), and with saveAs any other existing file but the container's
// own. Only Yes saves. False when the container was not saved.
bool SaveContainerAsking(TEditor& editor, const std::string& path, bool saveAs);

// Saving the container at `path` would replace a file that names other layer files (or
// the same ones in another order), or one that is no container: the question to ask
// first, naming the file, how many layers it names and will then hold, and what changes
// ("1 layer added", "2 layers removed", "the order changed"). Empty when the file is not
// there or names exactly the open layers' files.
std::string ContainerReplaceQuestion(TEditor& editor, const std::string& path);

// Records one "Add Layer" per entry the check's run of the container at `path` placed,
// for the file the entry names (relative to `folder`) at the entry's x and y: the
// container does not run again. False when its run had failed (its error goes to the
// output pane, naming `path`; the layers placed before the failure stay), when an entry
// names no file, or when a layer's file did not load: such a container must not be
// saved over.
bool PlaceContainer(TEditor& editor, const TCheckedContainer& placed, const std::string& folder, const std::string& path);
