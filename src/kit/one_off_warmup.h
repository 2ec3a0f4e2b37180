#pragma once

// What Qt does once per process at its first use, done ahead: the font faces and sizes the pages draw with,
// and the image readers a customer's photo is decoded by. Without it the first page that shows a bold title
// or a photo pays for them while the user waits (about 15 ms at the appointments' first show).
void warmOneOffCosts();
