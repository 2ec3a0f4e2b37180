#pragma once

class AreaRegistry;

// "Ana Sayfa".
void registerDashboardArea(AreaRegistry &areas);
