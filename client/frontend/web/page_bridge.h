#pragma once
// The page's side of the front-end, in page_bridge.js: the canvas, its input, the text field that
// brings up a phone's keyboard, and Web Audio. Sizes and positions are the canvas's device pixels;
// colours are packed 0xRRGGBBAA.

#include <cstdint>

extern "C" {
// The canvas's size in device pixels, as the page lays it out now (it follows the window).
int wickspin_canvas_width();
int wickspin_canvas_height();
// Starts a frame: the whole canvas in `bars`, the game's area (x, y, width, height) in
// `background`, and drawing clipped to that area until the frame ends.
void wickspin_frame_begin(std::uint32_t bars, std::uint32_t background, double x, double y, double width, double height);
void wickspin_frame_end();
// A rectangle centred at (cx, cy), turned `degrees` counter-clockwise, with rounded corners.
void wickspin_fill_rect(double cx, double cy, double width, double height, double degrees, std::uint32_t colour,
                        double corner_radius);
// Keeps picture `id` (RGBA pixels, row by row) for wickspin_draw_picture.
void wickspin_add_picture(int id, const std::uint8_t* rgba, int width, int height);
// Picture `id` stretched over the rectangle, turned, tinted by `colour` (white: as painted).
void wickspin_draw_picture(int id, double cx, double cy, double width, double height, double degrees, std::uint32_t colour);
// UTF-8 text in the rectangle: wrapped at its width, aligned (0 left, 1 centre, 2 right), centred
// vertically, turned about the rectangle's centre.
void wickspin_draw_text(const char* utf8, int length, double cx, double cy, double width, double height, double degrees,
                        double pixel_size, int bold, int align, std::uint32_t colour);
// The width of one line of UTF-8 text in the page's font, as wickspin_draw_text draws it.
double wickspin_text_width(const char* utf8, int length, double pixel_size, int bold);

// Listens to the canvas and the keyboard; events reach the exported wickspin_input_* functions.
void wickspin_input_attach();
// Whether the page's hidden text field (and with it a phone's keyboard) has the focus.
void wickspin_text_field_focus(int focused);

// Plays `clip` (audio/CLIP.wav beside the page) on channel 0 (music) or 1 (effects), replacing
// what the channel played. The browser lets sound start only after the player's first tap or key.
void wickspin_audio_play(int channel, const char* clip, int loop);
void wickspin_audio_stop(int channel);
}
