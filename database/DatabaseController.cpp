/*
 * Makes the controller's DatabaseInterface once at construction; the unique_ptr frees it on
 * destruction.
 */
#include "database/DatabaseController.h"

#include "database/DatabaseInterface.h"

DatabaseController::DatabaseController() : m_interface(std::make_unique<DatabaseInterface>()) {}

DatabaseController::~DatabaseController() = default;
