#pragma once

#include <string>

// Writes a line to the editor's output pane; the frame installs the pane's writer.
void OutputText(const std::string& text);
void SetOutputWriter(void (*writer)(const std::string&));
