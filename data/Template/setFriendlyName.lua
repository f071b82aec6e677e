-- Gives the device the name chosen in the settings panel.
setFriendlyName("<name>")
