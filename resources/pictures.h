#pragma once
// The device's pictures and the text face, embedded as ":/pictures/NAME.pbm" and ":/fonts/...".

// Whether the picture resources are linked in; referencing it keeps them in a static link.
bool PictureResourcesPresent();
