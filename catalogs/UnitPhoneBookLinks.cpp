/*
 * Defines the two process-wide slots that the header's getters read.
 */
#include "catalogs/UnitPhoneBookLinks.h"

TWayUp<TElementCommentStore> ElementCommentStoreUp("ElementCommentStore");
TWayUp<TPhoneBookSoftPhone> PhoneBookSoftPhoneUp("PhoneBookSoftPhone");
