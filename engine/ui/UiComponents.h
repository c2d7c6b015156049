#pragma once
// Registers the UI components and their data fields with the data registry: RectTransform,
// Canvas, CanvasScaler, CanvasGroup, Image, RawImage, Text, Button, Slider, Scrollbar,
// ScrollRect, RectMask2D. Sprites, textures and fonts are named by string in scene files;
// button and slider events list calls as {"target": path, "method": name, "argument": text}.
namespace hf {

void RegisterUiComponents();

}  // namespace hf
