#pragma once

class AreaRegistry;

// "Kasa": the cash book with its entry editor and category manager.
void registerCashArea(AreaRegistry &areas);
