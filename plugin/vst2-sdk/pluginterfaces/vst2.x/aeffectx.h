#pragma once
// VST 2.4 declarations come from the fst-dev package.
#include <pluginterfaces/fst/aeffectx.h>
