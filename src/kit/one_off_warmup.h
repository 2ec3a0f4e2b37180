#pragma once

// What Qt does once per process at its first use, done ahead: the font faces and sizes the pages draw with,
// and the image readers a customer's photo is decoded by. Without it the first page that shows a bold title
// or a photo pays for them while the user waits (about 15 ms at the appointments' first show).
void warmOneOffCosts();
// The same a piece a turn of the event loop (a face, a size's weights, the image readers), each a few
// milliseconds: all in one turn they held the window for 25–50 ms.
void warmOneOffCostsInTurns();
