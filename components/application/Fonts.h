#pragma once

// Makes the faces the windows are designed with available, or a face of similar shape in their
// place; safe to call more than once.
void RegisterFonts();
