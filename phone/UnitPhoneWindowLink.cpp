/*
 * Defines the single shared slot that GetPhoneWindow reads.
 */
#include "phone/UnitPhoneWindowLink.h"

TWayUp<TPhoneWindowLink> PhoneWindowUp("PhoneWindow");
