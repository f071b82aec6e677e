#pragma once

#include <functional>

class AppProcessorInterface;
class BackendProcessor;
class DatabaseProcessorInterface;
class RefreshSource;
class RefreshTarget;

// How RequestProcessor makes its six processors; it calls the makers in the
// order of the members below and owns what they return. defaults() gives the
// program's own processors.
struct ProcessorFactory
{
    std::function<AppProcessorInterface *()> app;
    std::function<RefreshTarget *()> refresh;
    std::function<RefreshSource *()> configuration;
    std::function<RefreshSource *()> discovery;
    std::function<DatabaseProcessorInterface *()> database;
    std::function<BackendProcessor *()> firmware;

    static ProcessorFactory defaults();
};
