#pragma once
// The default skins: "data\skins\<code>_DEFAULT.jpg" for the helmet and every
// car, with their compressed copies "data\skins_dds\<code>_DEFAULT.dds".

bool WriteDefaultSkins();
// The car list's preview pictures: "data\pic\x_<code>.jpg" for every car,
// rendered from its model in its skin's colour (the models written first; the
// list makes the grey ones from them).
bool WriteCarPreviews();
