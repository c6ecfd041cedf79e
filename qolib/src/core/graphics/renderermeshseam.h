// Mesh models draw and pick through the renderer facade.
#pragma once

void InstallRendererMeshSeam();
