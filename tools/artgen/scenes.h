#pragma once
// The four background scenes and the application icon, each painted from nothing but code and a
// fixed seed.
#include <QImage>

namespace korvane::artgen {

QImage starlightGirl(int width, int height);  // "星光少女": pastel starlit dusk, a girl reaching up
QImage sunnySea(int width, int height);       // "晴海泳装": light sea, beach umbrella, swim ring
QImage coralSunset(int width, int height);    // "珊瑚夕照": soft coral sunset over the water
QImage moonlitPool(int width, int height);    // "月夜泳池": luminous moonlit pool, pale tiles
QImage icon(int size);                        // the application icon, square, with alpha

}  // namespace korvane::artgen
