#pragma once

class AreaRegistry;

// "Adisyonlar": the sales ticket dialog and its payment and correction dialogs.
void registerTicketsArea(AreaRegistry &areas);
