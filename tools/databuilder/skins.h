#pragma once
// The default skins: "data\skins\<code>_DEFAULT.jpg" for the helmet and every car.

bool WriteDefaultSkins();
