// New System once the user has chosen the file for the new effect: the one question about
// the files it would replace, the writing, and the opening of what was written.
#pragma once

#include <string>
#include <vector>

#include "neweffectfiles.h"

class TEditor;

enum class TNewEffectWrite { kWritten, kOtherName, kCancelled, kFailed };

// New System once its files are planned. A file it could not write (write-protected, say)
// or, when it appends, an open container's file, refuses it at once (kFailed, with
// *error). Every file that exists already or that open layers show is then named in one
// question, with those layers, saying that their changes are replaced: No writes nothing
// and lets the user choose another file (kOtherName), Cancel ends the command
// (kCancelled). Unless it appends, every other layer is asked about next
// (ConfirmClosingAllBut): a Cancel there, or a save that fails, writes nothing
// (kCancelled). The files are then written (kFailed, with *error, when they cannot be,
// the layers staying open); once they are, in place of the layers they all close, their
// undo history with them; added to them, every layer of a script written shows what was
// written (a container's layers give way to its systems when it opens: OpenNewEffect).
TNewEffectWrite WriteNewEffect(TEditor& editor, const std::vector<TEffectFile>& files, bool append, std::string* error);

// After WriteNewEffect wrote the files: the chosen file (the first) opens. Added to the
// layers, a file that a layer shows already is that layer, which shows the new effect;
// a container whose file layers showed opens in their place (TLayerList::LoadInPlaceOf),
// so that its systems become layers and it never runs as an effect. Added, the new
// effect's first layer is selected.
void OpenNewEffect(TEditor& editor, const std::vector<TEffectFile>& files, bool append);
