#pragma once

class AreaRegistry;

// "Bankalar": the bank and card accounts, transfers and movement histories.
void registerBankingArea(AreaRegistry &areas);
