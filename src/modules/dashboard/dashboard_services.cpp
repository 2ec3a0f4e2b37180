/*
 * Holds the one shared set of dashboard services, created on first call.
 */
#include "modules/dashboard/dashboard_services.h"

DashboardServices &dashboardServices() {
    static DashboardServices services;
    return services;
}
