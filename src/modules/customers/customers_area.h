#pragma once

class AreaRegistry;

// "Müşteriler" and the customer card that other areas open.
void registerCustomersArea(AreaRegistry &areas);
