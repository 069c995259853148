// One include, named by the build (VYR_LAYER_SAMPLE_HEADER): compiled in the
// context of one library to show what that library can see.

#include VYR_LAYER_SAMPLE_HEADER
