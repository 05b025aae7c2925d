// The form-fill layer's hooks into the engine extensions: markup appearances for annotations
// saved without one, and push-button icons made from image files.
#pragma once

// Installs GenerateMarkupAppearance and CreateFormXObjectFromImage into the form-fill layer.
// Meant for program start (the hooks are process-wide).
void InstallFormFillHooks();
