// The vector-shape drawer's device (core/text/vecdrawdevice.h) over the renderer: line
// lists of transformed vertices, render-target textures it can lock, and the few
// renderer calls its calibration makes.
#pragma once

#include "core/graphics/texture.h"
#include "core/text/vecdrawdevice.h"

// The process's device; it reaches the renderer on each call, so it may be handed out
// before the renderer exists.
TVecDrawDevice* GetRendererVecDevice();

// A texture as a target that text and shapes are drawn into in software (null for an
// empty texture).
TVecTargetRef MakeTextureVecTarget(const TTextureRef& texture);
