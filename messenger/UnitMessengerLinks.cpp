/*
 * Defines the single settings dialog link that the header declares extern.
 */
#include "messenger/UnitMessengerLinks.h"

TWayUp<TOptionsDialog> OptionsDialogUp("OptionsDialog");
