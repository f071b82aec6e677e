setFriendlyName("<name>")
