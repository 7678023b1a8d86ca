#pragma once

// Screens the XML text of a saved-state block before the framework's XML parser sees it.
//
// The parser in use reads past the end of its input on some damaged documents: a lead
// byte of a multi-byte UTF-8 sequence right before the end, or a hexadecimal character
// reference cut off by the end ("&#x" with no ';'); and it never returns from element
// content holding a processing instruction followed by text ("<a><?p?>t</a>"). A host
// may hand back any bytes, so text that our own save can never produce in those ways is
// refused as damaged:
// - the bytes the parser would read are not well-formed UTF-8 (overlong forms included);
// - an '&' that does not begin one of the five named references or a complete numeric
//   reference ("&#" digits ";" or "&#x" hex digits ";") of a character 1..U+10FFFF;
// - a document type declaration, which would let the document define its own entities
//   and name external files for the parser to read;
// - a processing instruction anywhere but at the very start (the XML declaration).
//
// Takes the whole block as the host gives it and looks at exactly the bytes that
// AudioProcessor::getXmlFromBinary would parse. Returns true when parsing is safe (the
// text may still fail to parse; the parser then simply returns nothing).
bool isStateTextSafeToParse (const void* data, int sizeInBytes) noexcept;
