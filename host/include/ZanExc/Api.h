// Symbol visibility of the host libraries. Modules are built with hidden
// visibility; everything the host exports is marked here so that a module
// and the host share one copy of each class, its type information included.
#pragma once

#define ZAN_API __attribute__((visibility("default")))
