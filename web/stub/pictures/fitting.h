// Throwaway: until the conversion library lands, the fit under its new name.
#pragma once
#include "gtia9/fitting.h"
namespace gtia {
using gtia9::Fit;
using gtia9::FitPicture;
using gtia9::FitRequest;
using gtia9::NtscPixelAspect;
using gtia9::PalPixelAspect;
}  // namespace gtia
